// Drives the real desktop window over the DevTools protocol: the app runs under Xvfb (started here
// when there is no display) with remote debugging on a loopback port (window-kit.mjs).
// Usage: TOLVANE_DESKTOP_BIN=<path to tolvane-desktop> node --test window.test.mjs
import { test, before, after, afterEach } from 'node:test'
import assert from 'node:assert/strict'
import { spawn } from 'node:child_process'
import { mkdtempSync, writeFileSync, existsSync, readdirSync, mkdirSync, rmSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join, resolve } from 'node:path'
import {
  alarmState,
  appEnv,
  clickWhenShown,
  freePort,
  launchApp,
  leaveSession,
  readScreen,
  signIn,
  signOut,
  startXvfb,
  stopApp,
  waitForExit,
  waitShown,
  watchMedia,
} from './window-kit.mjs'
import { startCloud } from '../../../web/tests/stand-ins/cloud-server.js'
import { startDevice } from '../../../web/tests/stand-ins/device-server.js'
import { attachWebRtcPeer } from '../../../web/tests/stand-ins/webrtc-peer.js'
import { deviceAddress, makeCamera, makeDevice, makeRecord, makeRoom } from '../../../web/tests/stand-ins/fixtures.js'
import en from '../../../web/src/locales/en.js'
import ru from '../../../web/src/locales/ru.js'
import uz from '../../../web/src/locales/uz.js'

const bin = resolve(process.env.TOLVANE_DESKTOP_BIN ?? '../../../build/tolvane-desktop')
const shots = process.env.TOLVANE_SCREENSHOT_DIR ?? tmpdir()
const work = mkdtempSync(join(tmpdir(), 'tolvane-e2e-'))
let display = process.env.DISPLAY
let xvfb = null
// The screen's pixels, when the test runs its own virtual screen.
let fbdir = null

// One run of the app on the shared profile directory (or `data`); resolves once the sign-in page
// is up (or what `ready` selects).
function startApp(on = display, { ready, data = join(work, 'data') } = {}) {
  return launchApp({
    bin,
    display: on,
    ready,
    cwd: join(work, 'cwd'),
    env: {
      XDG_DATA_HOME: data,
      XDG_CONFIG_HOME: join(work, 'config'),
      XDG_RUNTIME_DIR: join(work, 'runtime'),
      TOLVANE_CLOUD_URL: cloudUrl,
      // An unreachable STUN server keeps the cameras' candidates to the machine's own addresses.
      TOLVANE_STUN_SERVER: 'stun:127.0.0.1:9',
    },
  })
}

const invoke = (page, command, args) =>
  page.evaluate(
    (c, a) =>
      window.__TOLVANE_BRIDGE__.invoke(c, a).then(
        (value) => ({ ok: true, value }),
        (error) => ({ ok: false, error: String(error) }),
      ),
    command,
    args ?? {},
  )

let app = null
let cloud = null
let cloudUrl = ''

before(async () => {
  // The devices' ports are free ones, so the pages' device calls reach nobody's server.
  const device = makeDevice({ port: await freePort(), streaming_port: await freePort() })
  cloud = await startCloud({ devices: [device] })
  cloudUrl = cloud.url
  mkdirSync(join(work, 'cwd'))
  mkdirSync(join(work, 'runtime'), { mode: 0o700 })
  if (!display) {
    fbdir = join(work, 'screen')
    mkdirSync(fbdir)
    const x = await startXvfb(undefined, { fbdir })
    xvfb = x.child
    display = x.display
  }
  app = await startApp()
})

after(async () => {
  if (app) await stopApp(app)
  await cloud?.stop().catch(() => {})
  if (xvfb) {
    xvfb.kill('SIGTERM')
    await waitForExit(xvfb, 10000)
  }
})

// A test that fails while signed in would otherwise fail every later one at its sign-in.
afterEach(async () => {
  if (app) await leaveSession(app.page)
})

test('the window opens the sign-in page served from the app scheme', async () => {
  const { href, title } = await app.page.evaluate(() => ({ href: location.href, title: document.title }))
  assert.equal(href, 'tolvane://localhost/auth') // "/" served the index page; its router went on to /auth
  assert.equal(title, 'tolvane')
  // The page's style sheet and scripts came from the embedded table.
  const styled = await app.page.evaluate(() => document.styleSheets.length > 0 && document.scripts.length > 0)
  assert.ok(styled)
  // A client route reloaded directly falls back to the index page.
  await app.page.goto('tolvane://localhost/watching/camera/7')
  await app.page.waitForFunction(() => document.getElementById('app') !== null)
  await app.page.goto('tolvane://localhost/')
  await app.page.waitForSelector('input[type=password]')
})

// Decoded detection pictures fill the engine's discardable memory; only its low-end mode caps that
// (scripts/soak.sh measures the renderer's slope over an hour).
test('the web engine runs with its decoded-picture memory capped', async () => {
  const cdp = await app.browser.target().createCDPSession()
  const { commandLine } = await cdp.send('SystemInfo.getInfo')
  await cdp.detach()
  assert.match(commandLine, /(^| )--enable-low-end-device-mode( |$)/)
})

test('an app command answers through the bridge', async () => {
  assert.deepEqual(await invoke(app.page, 'open_hide_left_sidebar'), { ok: true, value: true })
  assert.deepEqual(await invoke(app.page, 'open_hide_left_sidebar', { currentState: false }), { ok: true, value: false })
  assert.deepEqual(await invoke(app.page, 'open_hide_left_sidebar', { currentState: null }), { ok: true, value: false })
  assert.deepEqual(await invoke(app.page, 'open_hide_left_sidebar', { currentState: true }), { ok: true, value: true })
  // Many calls in flight each get their own answer.
  const answers = await app.page.evaluate(() =>
    Promise.all(Array.from({ length: 20 }, () => window.__TOLVANE_BRIDGE__.invoke('open_hide_left_sidebar', {}))),
  )
  assert.deepEqual(answers, Array(20).fill(true))
})

test('a large answer comes whole and once, beside small ones, and its text is served only to its call', async () => {
  const rooms = Array.from({ length: 300 }, (_, r) =>
    makeRoom({
      id: `room_${r}`,
      cameras: Array.from({ length: 3 }, (_, c) => makeCamera({ id: `cam_${r}_${c}`, room_id: `room_${r}` })),
    }),
  )
  assert.deepEqual(await invoke(app.page, 'save_rooms', { data: rooms }), { ok: true, value: null })
  const [first, flag, second, size] = await app.page.evaluate(async () => {
    const bridge = window.__TOLVANE_BRIDGE__
    const answers = await Promise.all([
      bridge.invoke('get_rooms'),
      bridge.invoke('open_hide_left_sidebar'),
      bridge.invoke('get_rooms'),
    ])
    return [...answers, JSON.stringify(answers[0]).length]
  })
  assert.ok(size > 64 * 1024, `the answer (${size} bytes) is one of the large ones`)
  // The rooms come in the order of their ids.
  assert.deepEqual(first.map((r) => r.id), rooms.map((r) => r.id).sort())
  assert.deepEqual(first.find((r) => r.id === 'room_299').cameras.map((c) => c.id), ['cam_299_0', 'cam_299_1', 'cam_299_2'])
  assert.deepEqual(second, first)
  assert.equal(typeof flag, 'boolean')
  // No answer waits under a token nobody was given.
  const status = await app.page.evaluate(
    () =>
      new Promise((settle) => {
        const request = new XMLHttpRequest()
        request.open('GET', 'tolvane://localhost/.answer/00000000000000000000000000000000')
        request.onload = () => settle(request.status)
        request.onerror = () => settle('refused')
        request.send()
      }),
  )
  assert.notEqual(status, 200)
  assert.deepEqual(await invoke(app.page, 'save_rooms', { data: [] }), { ok: true, value: null })
})

test('a large argument is taken from the page outside the channel, once, beside small calls in flight', async () => {
  const rooms = Array.from({ length: 300 }, (_, r) =>
    makeRoom({
      id: `room_${r}`,
      cameras: Array.from({ length: 3 }, (_, c) => makeCamera({ id: `cam_${r}_${c}`, room_id: `room_${r}` })),
    }),
  )
  const [flag, saved, again, size, taken] = await app.page.evaluate(async (data) => {
    const bridge = window.__TOLVANE_BRIDGE__
    // Made together: the small calls made after the large one wait for its text to be taken.
    const answers = await Promise.all([
      bridge.invoke('open_hide_left_sidebar', { currentState: true }),
      bridge.invoke('save_rooms', { data }),
      bridge.invoke('open_hide_left_sidebar', { currentState: false }),
    ])
    // Every text taken is gone from the page: nothing is left under any id.
    const left = Array.from({ length: 50 }, (_, id) => window.__TOLVANE_BRIDGE_TAKE__(id)).filter((t) => t !== null)
    return [...answers, JSON.stringify({ data }).length, left]
  }, rooms)
  assert.ok(size > 64 * 1024, `the argument (${size} characters) is one of the large ones`)
  assert.deepEqual([flag, saved, again], [true, null, false])
  assert.deepEqual(taken, [])
  const read = await invoke(app.page, 'get_rooms')
  assert.deepEqual(read.value.map((r) => r.id), rooms.map((r) => r.id).sort())
  assert.deepEqual(read.value.find((r) => r.id === 'room_7').cameras.map((c) => c.id), ['cam_7_0', 'cam_7_1', 'cam_7_2'])
  assert.deepEqual(await invoke(app.page, 'save_rooms', { data: [] }), { ok: true, value: null })
})

test('an unknown command is rejected as not found', async () => {
  assert.deepEqual(await invoke(app.page, 'no_such_command'), { ok: false, error: 'Command no_such_command not found' })
  assert.deepEqual(await invoke(app.page, 'Open_hide_left_sidebar'), {
    ok: false,
    error: 'Command Open_hide_left_sidebar not found',
  })
})

test('plugin commands outside the ACL are refused', async () => {
  assert.deepEqual(await invoke(app.page, 'plugin:window|close'), {
    ok: false,
    error: 'Command plugin:window|close not allowed by ACL',
  })
  assert.deepEqual(await invoke(app.page, 'plugin:shell|execute'), {
    ok: false,
    error: 'Command plugin:shell|execute not allowed by ACL',
  })
  // Granted, then answered by the shell.
  assert.deepEqual(await invoke(app.page, 'plugin:window|title'), {
    ok: false,
    error: 'Command plugin:window|title is not supported by this shell',
  })
  const open = await invoke(app.page, 'plugin:shell|open', { path: 'file:///etc/passwd' })
  assert.equal(open.ok, false)
  assert.match(open.error, /http\(s\):\/\/, mailto: and tel: links only/)
})

test('the window shows the page in a screenshot', async () => {
  mkdirSync(shots, { recursive: true })
  const png = await app.page.screenshot({ path: join(shots, 'tolvane-desktop-sign-in.png') })
  assert.equal(Buffer.from(png).subarray(1, 4).toString(), 'PNG')
  const width = Buffer.from(png).readUInt32BE(16)
  const height = Buffer.from(png).readUInt32BE(20)
  assert.ok(width >= 1100 && height >= 800, `the window keeps its minimum size (${width}x${height})`)
})

// The page's own capture comes from the web engine; what the operator sees is what the window drew
// on the screen: the sign-in page's background (#182C44) over most of the window, and the fields'
// borders (#00A3FF).
test('the window draws the page on the screen', async (t) => {
  if (fbdir === null) return t.skip('the screen is not this test\'s')
  const { innerWidth, innerHeight } = await app.page.evaluate(() => ({ innerWidth, innerHeight }))
  const count = () => {
    const screen = readScreen(fbdir)
    let background = 0
    let border = 0
    for (let y = 0; y < Math.min(innerHeight, screen.height); ++y) {
      for (let x = 0; x < Math.min(innerWidth, screen.width); ++x) {
        const [r, g, b] = screen.rgb(x, y)
        if (r === 0x18 && g === 0x2c && b === 0x44) ++background
        else if (r === 0x00 && g === 0xa3 && b === 0xff) ++border
      }
    }
    return { background: background / (innerWidth * innerHeight), border }
  }
  // The window draws on its own time: the screen is looked at again until it shows the page.
  let seen = count()
  for (let i = 0; i < 50 && !(seen.background > 0.6 && seen.border > 500); ++i) {
    await new Promise((r) => setTimeout(r, 200))
    seen = count()
  }
  assert.ok(seen.background > 0.6 && seen.border > 500, `the screen shows the sign-in page (${JSON.stringify(seen)})`)
})

test('local storage survives a restart, and start-up creates no database', async () => {
  await app.page.evaluate(() => {
    localStorage.setItem('lang', 'uz')
    localStorage.setItem('w-grid-cols', 'grid-cols-3')
  })
  const { code } = await stopApp(app)
  app = null
  assert.equal(code, 0)
  // The pages opened by the earlier tests read data, which opened the local database; start
  // this run from an empty working directory.
  rmSync(join(work, 'cwd'), { recursive: true, force: true })
  mkdirSync(join(work, 'cwd'))
  app = await startApp()
  const kept = await app.page.evaluate(() => [localStorage.getItem('lang'), localStorage.getItem('w-grid-cols')])
  assert.deepEqual(kept, ['uz', 'grid-cols-3'])
  assert.equal(existsSync(join(work, 'cwd', 'tolvanedb.db')), false)
  assert.deepEqual(readdirSync(join(work, 'cwd')), [])
})

// The newest toast's text and whether the operator can see it: inside the window, and on top at
// its centre.
async function shownToast(page, text) {
  await page.waitForFunction(
    (want) => [...document.querySelectorAll('.Vue-Toastification__toast')].some((t) => t.textContent.includes(want)),
    { timeout: 15000 },
    text,
  )
  return page.evaluate(async (want) => {
    const toast = [...document.querySelectorAll('.Vue-Toastification__toast')].find((t) => t.textContent.includes(want))
    // Measured where it comes to rest: it slides in from beyond the edge.
    await Promise.all(toast.getAnimations({ subtree: true }).map((a) => a.finished.catch(() => {})))
    const r = toast.getBoundingClientRect()
    const atCentre = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2)
    return {
      inside: r.width > 0 && r.height > 0 && r.left >= 0 && r.top >= 0 && r.right <= innerWidth && r.bottom <= innerHeight,
      onTop: toast.contains(atCentre),
    }
  }, text)
}

async function closeToasts(page) {
  await page.evaluate(() => document.querySelectorAll('.Vue-Toastification__close-button').forEach((b) => b.click()))
  await page.waitForFunction(() => document.querySelectorAll('.Vue-Toastification__toast').length === 0)
}

test('a sign-in the cloud cannot answer says so, in a toast inside the window', async () => {
  await app.page.evaluate(() => localStorage.setItem('lang', 'en'))
  await app.page.reload()
  cloud.override('POST', '/users/signin', { status: 503, body: 'down' })
  try {
    await signIn(app.page, 'operator', 'secret')
    assert.deepEqual(await shownToast(app.page, `Cannot reach the server: ${cloudUrl}`), { inside: true, onTop: true })
    await closeToasts(app.page)
  } finally {
    cloud.clearOverrides()
  }
  // A refused password is a wrong password, shown the same way.
  await signIn(app.page, 'operator', 'wrong')
  assert.deepEqual(await shownToast(app.page, 'Invalid password or username!'), { inside: true, onTop: true })
  await closeToasts(app.page)
})

// Two copies on a profile of their own, started one after the other before either signed in:
// neither has opened the store yet, so both show the sign-in page. The first to sign in opens it;
// the second's sign-in is refused because the first holds it, and its window then shows the
// notice it shows at start, in place of the sign-in page, with no toast beside it.
test('of two copies started before either signed in, the second to sign in says that the other holds the store', async () => {
  const data = join(work, 'data-pair')
  let first = null
  let second = null
  try {
    first = await startApp(display, { data })
    second = await startApp(display, { data })
    for (const copy of [first, second]) {
      assert.equal(await copy.page.evaluate(() => document.querySelector('[data-page=store-held]') === null), true)
    }
    await signIn(first.page, 'operator', 'secret')
    await first.page.waitForFunction(() => location.pathname === '/watching', { timeout: 20000 })
    await signIn(second.page, 'operator', 'secret')
    await waitShown(second.page, '[data-page=store-held]', { timeout: 20000 })
    const shown = await second.page.evaluate(() => ({
      texts: [...document.querySelectorAll('[data-page=store-held] p')].map((p) => p.textContent.trim()),
      signIn: document.querySelector('input, button') !== null,
      toasts: document.querySelectorAll('.Vue-Toastification__toast').length,
    }))
    const texts = [uz, ru, en].map((table) => table.errors['store-held'])
    assert.deepEqual({ ...shown, texts: [...shown.texts].sort() }, { texts: [...texts].sort(), signIn: false, toasts: 0 })
    await second.page.screenshot({ path: join(shots, 'tolvane-desktop-store-held-at-sign-in.png') })
    // The first copy keeps its store.
    assert.equal((await invoke(first.page, 'get_rooms')).ok, true)
  } finally {
    if (second) await stopApp(second)
    if (first) await stopApp(first)
  }
})

test('Hide silences the alarm in the window; a detection after it sounds again', async () => {
  // A device that really pushes detections, for this sign-in only.
  const dev = await startDevice({ id: 'dev_1', cameras: ['cam_1'] })
  const devices = cloud.state.devices
  cloud.state.devices = [makeDevice({ id: 'dev_1', ...deviceAddress(dev) })]
  const page = app.page
  const sounding = () => page.waitForFunction(() => window.__media.some((m) => m.src.endsWith('/alarm-beeps.mp3') && !m.paused), { timeout: 15000 })
  const toasts = () => page.evaluate(() => document.querySelectorAll('.Vue-Toastification__toast--error').length)
  try {
    await watchMedia(page)
    await signIn(page, 'operator', 'secret')
    await page.waitForFunction(() => location.pathname === '/watching', { timeout: 20000 })
    await dev.waitForSockets('notification', 1)

    dev.notify(makeRecord({ camera_id: 'cam_1', fire: 0.9 }))
    dev.notify(makeRecord({ camera_id: 'cam_1', smoke: 0.8 }))
    await sounding()
    await page.waitForFunction(() => document.querySelectorAll('.Vue-Toastification__toast--error').length === 2)
    await page.waitForSelector('[data-role=fire-banner]')

    await (await page.waitForSelector('[data-role=hide-notifications]', { visible: true })).click()
    await page.waitForSelector('[data-role=fire-banner]', { hidden: true })
    assert.deepEqual(await alarmState(page), { paused: true })
    // Silent it stays: past where the clip would have ended and started over, it has not moved;
    // both toasts are still there.
    const sound = () => page.evaluate(() => {
      const m = window.__media.find((e) => e.src.endsWith('/alarm-beeps.mp3'))
      return { at: m.currentTime, left: (m.duration || 0) - m.currentTime }
    })
    const paused = await sound()
    await new Promise((r) => setTimeout(r, Math.min(4000, paused.left * 1000 + 500)))
    assert.deepEqual(await alarmState(page), { paused: true })
    assert.equal((await sound()).at, paused.at)
    assert.equal(await toasts(), 2)

    // The next detection raises the alarm again: sound, banner, its own toast.
    dev.notify(makeRecord({ camera_id: 'cam_1', fire: 0.7 }))
    await sounding()
    await page.waitForSelector('[data-role=fire-banner]')
    await page.waitForFunction(() => document.querySelectorAll('.Vue-Toastification__toast--error').length === 3)

    await closeToasts(page)
    assert.deepEqual(await alarmState(page), { paused: true })
    await signOut(page)
  } finally {
    cloud.state.devices = devices
    await dev.stop()
  }
})

test('the operator watches a camera live in the window and sees a detection pushed by its device', async () => {
  // A device whose signalling socket a real WebRTC stack answers with a moving picture.
  const dev = await startDevice({ id: 'dev_1', cameras: ['cam_1'] })
  const peer = await attachWebRtcPeer(dev)
  const devices = cloud.state.devices
  cloud.state.devices = [makeDevice({ id: 'dev_1', ...deviceAddress(dev) })]
  const page = app.page
  // What the page says about its connections, for a failure's message.
  const said = []
  const listen = (m) => said.push(m.text())
  page.on('console', listen)
  try {
    await watchMedia(page)
    await signIn(page, 'operator', 'secret')
    await page.waitForFunction(() => location.pathname === '/watching', { timeout: 20000 })
    // The sidebar opens once the native side's flag has come back; until then its buttons are off
    // the window's edge.
    await waitShown(page, '[data-role=right-sidebar][data-open=true]')
    await clickWhenShown(page, '[data-role=watching-panel] [data-role=room-select-all]')
    await waitShown(page, '[data-role=camera-item][data-camera-id=cam_1] video')

    // Playing: a picture of the stream's size, and time and decoded frames moving on.
    const video = () =>
      page.evaluate(() => {
        const v = document.getElementById('cam_1')
        return {
          width: v.videoWidth,
          height: v.videoHeight,
          at: v.currentTime,
          frames: v.getVideoPlaybackQuality().totalVideoFrames,
          paused: v.paused,
          track: v.srcObject?.getVideoTracks?.()[0]?.readyState ?? null,
        }
      })
    await page
      .waitForFunction(() => document.getElementById('cam_1')?.videoWidth > 0, { timeout: 30000 })
      .catch((e) => {
        const frames = dev.signals.map((s) => Object.keys(s.message)[0])
        throw new Error(`no video in the window: ${e.message}\nsignals: ${frames}\npeer: ${peer.stderr}\npage: ${said.join('\n')}`)
      })
    const first = await video()
    assert.deepEqual([first.width, first.height, first.paused, first.track], [320, 240, false, 'live'])
    await page.waitForFunction(
      (at, frames) => {
        const v = document.getElementById('cam_1')
        return v.currentTime > at && v.getVideoPlaybackQuality().totalVideoFrames > frames
      },
      { timeout: 15000 },
      first.at,
      first.frames,
    )
    const offers = dev.signals.filter((s) => s.message.SignalOffer).map((s) => s.message.SignalOffer.camera_id)
    assert.deepEqual(offers, ['cam_1'])
    assert.doesNotMatch(peer.stderr, /failed/)

    // A detection the device pushes: the banner, a toast naming room and camera, inside the window
    // and on top, and the alarm sound, while the video plays on.
    await dev.waitForSockets('notification', 1)
    dev.notify(makeRecord({ camera_id: 'cam_1', fire: 0.9 }))
    await waitShown(page, '[data-role=fire-banner]', { visible: true, timeout: 15000 })
    assert.deepEqual(await shownToast(page, 'Gate 1'), { inside: true, onTop: true })
    const toast = await page.$eval('.Vue-Toastification__toast--error', (t) => t.innerText.replace(/\s+/g, ' ').trim())
    assert.match(toast, /Hall/)
    await page.waitForFunction(() => window.__media.some((m) => m.src.endsWith('/alarm-beeps.mp3') && !m.paused), { timeout: 15000 })
    mkdirSync(shots, { recursive: true })
    await page.screenshot({ path: join(shots, 'tolvane-desktop-live-detection.png') })
    const later = await video()
    assert.ok(later.frames > first.frames && later.track === 'live', `the video plays on (${JSON.stringify(later)})`)

    await closeToasts(page)
    assert.deepEqual(await alarmState(page), { paused: true })
    await signOut(page)
  } finally {
    page.off('console', listen)
    cloud.state.devices = devices
    await peer.stop()
    await dev.stop()
  }
})

test('the pan-tilt-zoom pad in the window moves the camera while held and stops it at the release, in order', async () => {
  const dev = await startDevice({ id: 'dev_1', cameras: ['cam_1'] })
  const { devices, rooms } = cloud.state
  cloud.state.devices = [makeDevice({ id: 'dev_1', ...deviceAddress(dev) })]
  cloud.state.rooms = [makeRoom({ cameras: [makeCamera({ room_id: 'room_1', device_id: 'dev_1', is_ptz: true })] })]
  const page = app.page
  try {
    await signIn(page, 'operator', 'secret')
    await page.waitForFunction(() => location.pathname === '/watching', { timeout: 20000 })
    await waitShown(page, '[data-role=right-sidebar][data-open=true]')
    await clickWhenShown(page, '[data-role=watching-panel] [data-role=room-select-all]')
    await clickWhenShown(page, '[data-role=camera-item] [data-role=camera-header]')
    await page.waitForFunction(() => location.pathname === '/watching/camera/cam_1', { timeout: 20000 })
    const hold = async (role) => {
      await waitShown(page, `[data-role=${role}]`, { visible: true })
      await page.hover(`[data-role=${role}]`)
      await page.mouse.down()
      await page.mouse.up()
    }
    await hold('ptz-up')
    await hold('ptz-zoomout')
    const until = Date.now() + 10000
    while (dev.state.ptz.length < 4 && Date.now() < until) await new Promise((r) => setTimeout(r, 50))
    assert.deepEqual(
      dev.state.ptz.map((p) => p.move),
      ['up', 'stop-ptz', 'zoomout', 'stop-ptz'],
    )
    await signOut(page)
  } finally {
    cloud.state.devices = devices
    cloud.state.rooms = rooms
    await dev.stop()
  }
})

test('signed in once, the operator signs in from the local copy with the cloud stopped', async () => {
  await signIn(app.page, 'operator', 'secret')
  await app.page.waitForFunction(() => location.pathname === '/watching', { timeout: 20000 })
  // The local copy is in the per-user data directory, not where the app was started.
  assert.ok(existsSync(join(work, 'data', 'tolvane-desktop', 'tolvanedb.db')))
  assert.deepEqual(readdirSync(join(work, 'cwd')), [])
  await (await app.page.waitForSelector('[data-role=sign-out]')).click()
  await app.page.waitForFunction(() => location.pathname === '/auth')
  // A sign-in the cloud answers with a server error stops there: the local copy decides, and the
  // four reads, which would only wait for the same cloud, are never asked.
  cloud.override('POST', '/users/signin', { status: 503 })
  const asked = cloud.requests.length
  await signIn(app.page, 'operator', 'secret')
  await app.page.waitForFunction(() => location.pathname === '/watching', { timeout: 20000 })
  const after = cloud.requests.slice(asked).map((r) => `${r.method} ${r.path}`)
  assert.ok(after.includes('POST /users/signin'), after.join(', '))
  const reads = ['/rooms_desktop', '/users/me', '/counts_devices_cameras_rooms_notifications', '/devices']
  assert.deepEqual(after.filter((r) => reads.some((path) => r.endsWith(` ${path}`))), [])
  cloud.clearOverrides()
  await (await app.page.waitForSelector('[data-role=sign-out]')).click()
  await app.page.waitForFunction(() => location.pathname === '/auth')
  await cloud.stop()
  await signIn(app.page, 'operator', 'secret')
  await app.page.waitForFunction(() => location.pathname === '/watching', { timeout: 20000 })
  await (await app.page.waitForSelector('[data-role=sign-out]')).click()
  await app.page.waitForFunction(() => location.pathname === '/auth')
  // With the cloud stopped a wrong password still gets nowhere, and the toast names the address.
  await signIn(app.page, 'operator', 'wrong')
  assert.deepEqual(await shownToast(app.page, `Cannot reach the server: ${cloudUrl}`), { inside: true, onTop: true })
  await closeToasts(app.page)
})

test('the archive date pickers show their dates and open, and a picked day becomes the range', async () => {
  // Signed in from the local copy (the cloud is stopped by now).
  await signIn(app.page, 'operator', 'secret')
  await app.page.waitForFunction(() => location.pathname === '/watching', { timeout: 20000 })
  await (await app.page.waitForSelector('a[href="/archive"]')).click()
  await (await app.page.waitForSelector('[data-role=button-filters]')).click()
  await app.page.waitForFunction(() => document.querySelector('[data-role=archive-filter]')?.dataset.shown === 'true')
  const from = '[data-role=picker-from] input'
  // Today starts at local midnight, written 00:00.
  assert.match(await app.page.$eval(from, (e) => e.value), /^\d\d\.\d\d\.\d{4} 00:00$/)
  assert.match(await app.page.$eval('[data-role=picker-to] input', (e) => e.value), /^\d\d\.\d\d\.\d{4} 23:59$/)
  // The panel slides in; a click while it moves may land beside the field, so it is tried again.
  const openMenu = async () => {
    for (let attempt = 0; attempt < 5 && !(await app.page.$('.dp__menu')); attempt++) {
      await app.page.click(from)
      await app.page.waitForSelector('.dp__menu', { visible: true, timeout: 1500 }).catch(() => {})
    }
    assert.ok(await app.page.$('.dp__menu'), 'the date picker opens')
  }
  await openMenu()
  // A day before today in the month shown (on the 1st there is none: today it is, from 00:00).
  // The menu fades in; a click while it is still arriving may miss, so the pick is tried again.
  const cellSelector = '.dp__menu .dp__cell_inner:not(.dp__cell_offset):not(.dp__cell_disabled)'
  const cells = await app.page.$$(cellSelector)
  const picked = (await cells[0].evaluate((c) => c.textContent.trim())).padStart(2, '0')
  const shows = () => app.page.$eval(from, (e, d) => e.value.startsWith(`${d}.`), picked)
  for (let attempt = 0; attempt < 5 && !(await shows()); attempt++) {
    await openMenu()
    const day = await app.page.waitForSelector(cellSelector, { visible: true, timeout: 5000 })
    await day.evaluate((c) => Promise.all(c.closest('.dp__menu').getAnimations({ subtree: true }).map((a) => a.finished.catch(() => {}))))
    await day.click()
    await app.page.waitForFunction((d) => document.querySelector('[data-role=picker-from] input').value.startsWith(`${d}.`), { timeout: 2000 }, picked).catch(() => {})
  }
  assert.ok(await shows(), `the picked day ${picked} shows in the field`)
  if (cells.length > 1) assert.equal(await app.page.$eval('[data-role=filter-apply]', (b) => b.disabled), false, 'a picked day enables Apply')
})

test('the profile in the window takes the letters of its alphabets and refuses a sign that only folds to one', async () => {
  // Signed in from the local copy (the cloud is stopped by now): the form shows the stored user.
  await signIn(app.page, 'operator', 'secret')
  await app.page.waitForFunction(() => location.pathname === '/watching', { timeout: 20000 })
  await (await app.page.waitForSelector('a[href="/profile/"]')).click()
  await app.page.waitForFunction(() => document.querySelector('input[data-field="username"]')?.value === 'operator')
  const warnings = () => app.page.$$eval('[data-role=warning]', (shown) => shown.length)
  const typeName = async (text) => {
    await app.page.click('input[data-field="first_name"]', { clickCount: 3 })
    await app.page.keyboard.type(text)
    await app.page.click('input[data-field="email"]')
  }
  const cases = [
    ['Kamila', 0],
    ['\u212Aamila', 2], // the Kelvin sign, which folds to K: both names are marked
    ['Ka\u017Fa', 2], // the long s, which folds to s
    ['Kamila', 0],
  ]
  for (const [name, marked] of cases) {
    await typeName(name)
    assert.equal(await app.page.$eval('input[data-field="first_name"]', (e) => e.value), name)
    assert.equal(await warnings(), marked, name)
    if (marked) assert.equal(await app.page.$eval('[data-role="change"]', (b) => b.disabled), true, name)
  }
  await (await app.page.waitForSelector('[data-role="cancel"]')).click()
  assert.equal(await warnings(), 0)
})

test('on a screen lower than the minimum the window fits the screen', async () => {
  const small = await startXvfb('1024x700x24')
  let second = null
  try {
    // A profile of its own: on the shared one the running copy holds the store, and this one would
    // say so in place of the sign-in page.
    second = await startApp(small.display, { data: join(work, 'data-small') })
    const size = await second.page.evaluate(() => ({ w: outerWidth, h: outerHeight, sw: screen.availWidth, sh: screen.availHeight }))
    assert.deepEqual([size.sw, size.sh], [1024, 700])
    assert.ok(size.w <= 1024 && size.h <= 700, `the window fits the screen (${size.w}x${size.h})`)
    assert.ok(size.w >= 1000 && size.h >= 650, `and takes what there is (${size.w}x${size.h})`)
  } finally {
    if (second) await stopApp(second)
    small.child.kill('SIGTERM')
    await waitForExit(small.child, 10000)
  }
})

// A second copy of the app on the same profile, started while the first holds the local database:
// its window says so in place of the sign-in page, so the operator meets no sign-in whose commands
// are refused; its commands still name the cause. The language the operator chose is in the web
// view's storage, which the first copy holds, so the notice says it in every language the UI has:
// the operator's among them.
test('a second copy on the same profile says in its window that another copy holds the store', async () => {
  const lang = await app.page.evaluate(() => {
    const was = localStorage.getItem('lang')
    localStorage.setItem('lang', 'uz')
    return was
  })
  // The first copy holds the store from its first data command on.
  assert.equal((await invoke(app.page, 'get_rooms')).ok, true)
  let second = null
  try {
    second = await startApp(display, { ready: '[data-page=store-held]' })
    const shown = await second.page.evaluate(() => {
      const notice = document.querySelector('[data-page=store-held]')
      const r = notice.getBoundingClientRect()
      return {
        texts: Object.fromEntries([...notice.querySelectorAll('p')].map((p) => [p.lang, p.textContent.trim()])),
        fills: r.left <= 0 && r.top <= 0 && r.right >= innerWidth && r.bottom >= innerHeight,
        signIn: document.querySelector('input, button') !== null,
      }
    })
    const texts = Object.fromEntries(Object.entries({ uz, ru, en }).map(([l, table]) => [l, table.errors['store-held']]))
    assert.deepEqual(shown, { texts, fills: true, signIn: false })
    await second.page.screenshot({ path: join(shots, 'tolvane-desktop-store-held.png') })
    const refused = await invoke(second.page, 'check_auth', { data: { username: 'operator', password: 'secret' } })
    assert.equal(refused.ok, false)
    assert.match(refused.error, /command check_auth failed: .*The store is held by another process of the app: /)
  } finally {
    if (second) await stopApp(second)
    await app.page.evaluate((was) => (was === null ? localStorage.removeItem('lang') : localStorage.setItem('lang', was)), lang)
  }
  // The first copy keeps its store.
  assert.equal((await invoke(app.page, 'get_rooms')).ok, true)
})

async function runExpectingFailure(env) {
  const child = spawn(bin, [], { cwd: join(work, 'cwd'), env, stdio: ['ignore', 'pipe', 'pipe'] })
  let stderr = ''
  child.stderr.on('data', (c) => (stderr += c))
  const { code } = await waitForExit(child, 60000)
  return { code, stderr }
}

test('a start-up failure is one line on standard error and exit code 101', async () => {
  const noDisplay = appEnv({ XDG_DATA_HOME: join(work, 'data'), QTWEBENGINE_DISABLE_SANDBOX: '1' })
  delete noDisplay.DISPLAY
  delete noDisplay.QT_QPA_PLATFORM
  let r = await runExpectingFailure(noDisplay)
  assert.equal(r.code, 101)
  assert.equal(r.stderr.trimEnd().split('\n').length, 1, r.stderr)
  assert.match(r.stderr, /^running the application failed: no display/)

  const blocked = join(work, 'not-a-directory')
  writeFileSync(blocked, 'x')
  r = await runExpectingFailure(appEnv({ DISPLAY: display, XDG_DATA_HOME: blocked, QTWEBENGINE_DISABLE_SANDBOX: '1' }))
  assert.equal(r.code, 101)
  assert.equal(r.stderr.trimEnd().split('\n').length, 1, r.stderr)
  assert.match(r.stderr, /^running the application failed: cannot create the profile directory/)
})
