// What the window's test and its soak share: a virtual screen, the app started with its DevTools
// endpoint on a loopback port, puppeteer-core connected to it (it never starts a browser of its
// own), and the app stopped again.
//
//   const x = await startXvfb()                       // { child, display: ':7' }
//   const app = await launchApp({ bin, display: x.display, cwd, env: { XDG_DATA_HOME: ... } })
//   await app.page.click(...)                          // the page from the app scheme
//   await stopApp(app)                                 // { code, signal }
import { spawn } from 'node:child_process'
import { readFileSync } from 'node:fs'
import { join } from 'node:path'
import { createServer } from 'node:net'
import assert from 'node:assert/strict'
import puppeteer from 'puppeteer-core'

export function freePort() {
  return new Promise((ok, fail) => {
    const server = createServer()
    server.once('error', fail)
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address()
      server.close(() => ok(port))
    })
  })
}

// Xvfb picks a free display itself and writes its number to the given descriptor. Given a
// directory, it keeps the screen's pixels there in a file (readScreen reads it).
export function startXvfb(screen = '1280x960x24', { fbdir } = {}) {
  return new Promise((ok, fail) => {
    const fb = fbdir ? ['-fbdir', fbdir] : []
    const child = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', screen, '-nolisten', 'tcp', ...fb], {
      stdio: ['ignore', 'ignore', 'ignore', 'pipe'],
    })
    let text = ''
    child.once('error', fail)
    child.stdio[3].on('data', (chunk) => {
      text += chunk
      if (text.includes('\n')) ok({ child, display: `:${text.trim()}` })
    })
    setTimeout(() => fail(new Error('Xvfb did not report a display')), 20000).unref()
  })
}

// What the screen of an Xvfb started with `fbdir` shows now, as the window system holds it (not
// the web engine's own capture): { width, height, rgb(x, y) } with rgb as [r, g, b].
export function readScreen(fbdir) {
  const file = readFileSync(join(fbdir, 'Xvfb_screen0'))
  // The file is an XWD dump: a header of 32-bit big-endian fields, the colour map, then the rows.
  const field = (i) => file.readUInt32BE(i * 4)
  const [headerSize, width, height, byteOrder, bitsPerPixel, bytesPerLine, colours] = [0, 4, 5, 7, 11, 12, 19].map(field)
  assert.ok(bitsPerPixel === 32 && byteOrder === 0, `a 32-bit screen, least significant byte first (${bitsPerPixel}, ${byteOrder})`)
  const start = headerSize + colours * 12
  const rgb = (x, y) => {
    const at = start + y * bytesPerLine + x * 4
    return [file[at + 2], file[at + 1], file[at]]
  }
  return { width, height, rgb }
}

export function appEnv(extra = {}) {
  const env = { ...process.env, ...extra }
  delete env.WAYLAND_DISPLAY
  return env
}

export function waitForExit(child, ms) {
  return new Promise((ok) => {
    if (child.exitCode !== null || child.signalCode !== null) return ok({ code: child.exitCode, signal: child.signalCode })
    const timer = setTimeout(() => {
      child.kill('SIGKILL')
    }, ms)
    child.once('exit', (code, signal) => {
      clearTimeout(timer)
      ok({ code, signal })
    })
  })
}

async function waitForDevtools(port, child, log) {
  const deadline = Date.now() + 90000
  while (Date.now() < deadline) {
    if (child.exitCode !== null) throw new Error(`the app ended with ${child.exitCode}:\n${log()}`)
    try {
      const r = await fetch(`http://127.0.0.1:${port}/json/version`)
      if (r.ok) return
    } catch {}
    await new Promise((r) => setTimeout(r, 250))
  }
  throw new Error(`no DevTools endpoint on port ${port}:\n${log()}`)
}

// One run of the app on `display` from `cwd`, `env` added to the sandbox-less environment;
// resolves once the sign-in page is up (or what `ready` selects, for a window that shows another).
export async function launchApp({ bin, display, cwd, env = {}, ready = 'input[type=password]' }) {
  const port = await freePort()
  let output = ''
  const child = spawn(bin, ['--ignored-argument'], {
    cwd,
    env: appEnv({
      DISPLAY: display,
      QTWEBENGINE_DISABLE_SANDBOX: '1',
      QTWEBENGINE_REMOTE_DEBUGGING: `127.0.0.1:${port}`,
      ...env,
    }),
    stdio: ['ignore', 'pipe', 'pipe'],
  })
  child.stdout.on('data', (c) => (output += c))
  child.stderr.on('data', (c) => (output += c))
  await waitForDevtools(port, child, () => output)
  const browser = await puppeteer.connect({ browserURL: `http://127.0.0.1:${port}`, defaultViewport: null })
  let page = null
  const deadline = Date.now() + 60000
  while (!page && Date.now() < deadline) {
    for (const p of await browser.pages()) if (p.url().startsWith('tolvane://')) page = p
    if (!page) await new Promise((r) => setTimeout(r, 250))
  }
  assert.ok(page, 'the window shows a page from the app scheme')
  await waitShown(page, ready, { timeout: 60000 })
  return { child, browser, page, output: () => output }
}

export async function stopApp(app) {
  await app.browser.disconnect()
  app.child.kill('SIGTERM')
  return waitForExit(app.child, 30000)
}

// A handle to a page element keeps the element, and with it the whole tree and the components it
// belonged to, alive in the page until it is disposed: a long run that kept one per sign-out
// measured the old layouts it held, not the app. These wait, act and let go.
export async function waitShown(page, selector, options) {
  const handle = await page.waitForSelector(selector, options)
  await handle?.dispose()
}

// A pointer click lands where the element is when it is sent: one inside a panel that is still
// sliding in (the sidebars animate their width) hits whatever is there instead, more often the
// busier the machine. So the click waits until the element has kept its place for a few frames.
export async function clickWhenShown(page, selector, options) {
  const handle = await page.waitForSelector(selector, options)
  try {
    await handle.evaluate(
      (e) =>
        new Promise((settled) => {
          let last = ''
          let same = 0
          const look = () => {
            const r = e.getBoundingClientRect()
            const at = `${r.x},${r.y},${r.width},${r.height}`
            same = at === last && r.width > 0 ? same + 1 : 0
            last = at
            if (same >= 3) settled()
            else requestAnimationFrame(look)
          }
          requestAnimationFrame(look)
        }),
    )
    await handle.click()
  } finally {
    await handle.dispose()
  }
}

// Back on the sign-in page whatever a test left behind, so a failed test does not fail the ones
// after it.
export async function leaveSession(page) {
  try {
    if ((await page.evaluate(() => location.pathname)) === '/auth') return
    await page.$eval('[data-role=sign-out]', (e) => e.click())
    await page.waitForFunction(() => location.pathname === '/auth', { timeout: 10000 })
  } catch {
    // The next test's own wait says what is wrong.
  }
}

// Signs in from the sign-in page with what the operator types.
export async function signIn(page, username, password) {
  await waitShown(page, 'input[name=username]')
  await page.$eval('input[name=username]', (e) => (e.value = ''))
  await page.$eval('input[name=password]', (e) => (e.value = ''))
  await page.type('input[name=username]', username)
  await page.type('input[name=password]', password)
  await page.click('[data-role=sign-in]')
}

export async function signOut(page) {
  await clickWhenShown(page, '[data-role=sign-out]')
  await page.waitForFunction(() => location.pathname === '/auth')
}

// Records every media element the page plays or pauses, so a test can read the alarm's state
// (the alarm's Audio element is never in the document). Once per document.
export function watchMedia(page) {
  return page.evaluate(() => {
    if (window.__media) return
    window.__media = []
    for (const name of ['play', 'pause']) {
      const original = HTMLMediaElement.prototype[name]
      HTMLMediaElement.prototype[name] = function (...args) {
        if (!window.__media.includes(this)) window.__media.push(this)
        return original.apply(this, args)
      }
    }
  })
}

// The alarm sound's state: null before it first played.
export function alarmState(page) {
  return page.evaluate(() => {
    const sound = window.__media.find((m) => m.src.endsWith('/alarm-beeps.mp3'))
    return sound ? { paused: sound.paused } : null
  })
}
