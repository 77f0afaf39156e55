// The soak: the real window against the stand-in cloud and one stand-in device for a long run
// (an hour by default), the way an operator uses it: detections arriving, every page visited in
// turn, toasts closed, the alarm hidden, now and then a sign-out and a new sign-in. Each minute it
// measures the app with its web processes (RSS, PSS, open descriptors, threads; RSS, PSS and
// resident shared memory also for each kind of process), the page's script heap and the engine's
// counts of documents, nodes and listeners; at the end it tells the renderer memory is critically
// short (what it then drops was cache) and says whether every detection the device sent was shown
// and whether memory stayed flat: its slope after the first third of the run, in MiB a minute, for
// the whole tree and for each kind of process, within SOAK_SLOPE_BOUND (0.25).
// Too long for CI: run it by hand (scripts/soak.sh).
//
//   TOLVANE_DESKTOP_BIN=build/tolvane-desktop SOAK_MINUTES=60 SOAK_OUT=build/soak node soak.mjs
//
// Writes samples.csv (one line a minute) and summary.json to SOAK_OUT; exits 1 when a detection
// went unseen or a figure grew. To find what grows: SOAK_OFF=pictures,pages,detections leaves
// sources out, SOAK_SAMPLING=1 keeps the engine's sampled native allocations each minute, and
// SOAK_NETWORK_LOG=1 leaves the driver's network recording on, as before it was turned off.
import { mkdirSync, mkdtempSync, readFileSync, readdirSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join, resolve } from 'node:path'
import { alarmState, clickWhenShown, launchApp, signIn, signOut, startXvfb, stopApp, waitForExit, waitShown, watchMedia } from './window-kit.mjs'
import { startCloud } from '../../../web/tests/stand-ins/cloud-server.js'
import { startDevice } from '../../../web/tests/stand-ins/device-server.js'
import { deviceAddress, makeCamera, makeCounts, makeDevice, makeRecord, makeRoom } from '../../../web/tests/stand-ins/fixtures.js'

const bin = resolve(process.env.TOLVANE_DESKTOP_BIN ?? '../../../build/tolvane-desktop')
const minutes = Number(process.env.SOAK_MINUTES ?? 60)
const out = resolve(process.env.SOAK_OUT ?? join(tmpdir(), 'tolvane-soak'))
// The first minutes fill caches and load every page once; the baseline is taken after them.
const warmupMinutes = Math.min(5, Math.max(1, Math.floor(minutes / 6)))
const account = { username: 'operator', password: 'secret' }
const cameraIds = ['cam_north', 'cam_south', 'cam_gate']
// Sources of work that can be switched off to tell which one makes memory grow:
// SOAK_OFF=pictures (the device answers no picture), pages (the page stays on /watching),
// detections (none arrive).
const off = new Set((process.env.SOAK_OFF ?? '').split(',').filter(Boolean))

const sleep = (ms) => new Promise((r) => setTimeout(r, ms))
const log = (text) => console.log(`${new Date().toISOString().slice(11, 19)} ${text}`)

// ---- measuring the app's process tree ----

function childrenTable() {
  const table = new Map()
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue
    try {
      const stat = readFileSync(`/proc/${name}/stat`, 'utf8')
      const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1])
      if (!table.has(ppid)) table.set(ppid, [])
      table.get(ppid).push(Number(name))
    } catch {
      // the process ended meanwhile
    }
  }
  return table
}

function processTree(root) {
  const table = childrenTable()
  const all = []
  const todo = [root]
  while (todo.length) {
    const pid = todo.pop()
    all.push(pid)
    todo.push(...(table.get(pid) ?? []))
  }
  return all
}

const kib = (text, field) => Number(new RegExp(`^${field}:\\s+(\\d+) kB`, 'm').exec(text)?.[1] ?? 0)

// What a process of the tree is: the app itself, or one of the web engine's helpers by its --type.
function processKind(pid, root) {
  if (pid === root) return 'app'
  try {
    const args = readFileSync(`/proc/${pid}/cmdline`, 'utf8').split('\0')
    const type = args.find((a) => a.startsWith('--type='))?.slice('--type='.length)
    if (!type) return 'other'
    // A renderer is forked from a zygote and keeps its command line.
    const stat = readFileSync(`/proc/${pid}/stat`, 'utf8')
    const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1])
    return type === 'zygote' && ppid !== root ? 'renderer' : type.replace(/-process$/, '')
  } catch {
    return 'other'
  }
}

const round1 = (n) => Math.round(n * 10) / 10

// One pass over a process's mappings: its resident shared memory (the web engine's shared segments
// -- decoded pictures in discardable memory, video frames, buffers to other processes -- live in
// /dev/shm or memfd files) and where its private memory lives: the malloc heap, or anonymous
// mappings (other allocators, script heaps).
function memoryByMapping(pid) {
  const kib = { sharedRss: 0, privateHeap: 0, privateAnon: 0 }
  let part = 'anon'
  for (const line of readFileSync(`/proc/${pid}/smaps`, 'utf8').split('\n')) {
    const head = /^[0-9a-f]+-[0-9a-f]+ \S+ \S+ \S+ \S+\s*(.*)$/.exec(line)
    if (head) {
      const name = head[1]
      part = name === '[heap]' ? 'heap' : /^(\/dev\/shm\/|\/memfd:)/.test(name) ? 'shared' : name === '' || name.startsWith('[') ? 'anon' : 'file'
    } else if (part === 'shared' && line.startsWith('Rss:')) {
      kib.sharedRss += Number(/(\d+) kB/.exec(line)[1])
    } else if ((part === 'heap' || part === 'anon') && (line.startsWith('Private_Dirty:') || line.startsWith('Private_Clean:'))) {
      kib[part === 'heap' ? 'privateHeap' : 'privateAnon'] += Number(/(\d+) kB/.exec(line)[1])
    }
  }
  return kib
}

function measureTree(root) {
  const sum = { processes: 0, rssMiB: 0, pssMiB: 0, fds: 0, threads: 0 }
  // RSS and PSS of each kind of process, so growth can be laid at one door.
  const kinds = {}
  for (const pid of processTree(root)) {
    try {
      const rollup = readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8')
      const status = readFileSync(`/proc/${pid}/status`, 'utf8')
      const fds = readdirSync(`/proc/${pid}/fd`).length
      sum.processes += 1
      sum.rssMiB += kib(rollup, 'Rss') / 1024
      sum.pssMiB += kib(rollup, 'Pss') / 1024
      sum.fds += fds
      sum.threads += Number(/^Threads:\s+(\d+)/m.exec(status)?.[1] ?? 0)
      const kind = processKind(pid, root)
      const k = (kinds[kind] ??= { rssMiB: 0, pssMiB: 0, threads: 0, shmMiB: 0, heapMiB: 0, anonMiB: 0 })
      const own = memoryByMapping(pid)
      k.heapMiB += own.privateHeap / 1024
      k.anonMiB += own.privateAnon / 1024
      k.rssMiB += kib(rollup, 'Rss') / 1024
      k.pssMiB += kib(rollup, 'Pss') / 1024
      k.shmMiB += own.sharedRss / 1024
      k.threads += Number(/^Threads:\s+(\d+)/m.exec(status)?.[1] ?? 0)
    } catch {
      // the process ended meanwhile
    }
  }
  sum.rssMiB = round1(sum.rssMiB)
  sum.pssMiB = round1(sum.pssMiB)
  for (const k of Object.values(kinds)) {
    k.rssMiB = round1(k.rssMiB)
    k.pssMiB = round1(k.pssMiB)
    k.shmMiB = round1(k.shmMiB)
    k.heapMiB = round1(k.heapMiB)
    k.anonMiB = round1(k.anonMiB)
  }
  sum.kinds = kinds
  return sum
}

async function pageHeapMiB(page) {
  const m = await page.metrics()
  return Math.round((m.JSHeapUsedSize / 2 ** 20) * 10) / 10
}

// ---- the engine's own account of its memory ----

// What the page holds by the engine's own counters: documents, nodes and listeners alive, layout
// objects, frames. (A detailed memory dump over DevTools, Tracing.requestMemoryDump, ends this
// engine's browser process with a segmentation fault, so the allocators are told apart by the
// mappings in /proc and by the pressure probe below.)
async function pageCounters(page, cdp) {
  const dom = await cdp.send('Memory.getDOMCounters')
  const m = await page.metrics()
  return { documents: dom.documents, nodes: dom.nodes, listeners: dom.jsEventListeners, layoutObjects: m.LayoutObjects, frames: m.Frames }
}

// What the renderer gives back when told memory is critically short: caches it may drop (decoded
// pictures in discardable memory, the resource cache) go, what is still referenced stays.
async function pressureProbe(page, cdp, root) {
  const kindRss = () => {
    const t = measureTree(root)
    return { rssMiB: t.kinds.renderer?.rssMiB ?? 0, shmMiB: t.kinds.renderer?.shmMiB ?? 0 }
  }
  const before = kindRss()
  await cdp.send('Memory.simulatePressureNotification', { level: 'critical' })
  await sleep(5000)
  return { before, after: kindRss() }
}

// ---- what the page shows ----

// Every detection the page ever lists, by its image id (each record has its own), whatever
// hides the list later.
function watchDetections(page) {
  return page.evaluate(() => {
    if (window.__soakSeen !== undefined) return
    window.__soakSeen = new Set()
    const note = (node) => {
      if (!(node instanceof Element)) return
      const images = node.matches('#i-0 img') ? [node] : [...node.querySelectorAll('#i-0 img')]
      for (const img of images) {
        const id = /\/media\/image\/([^/?#]+)/.exec(img.getAttribute('src') ?? '')?.[1]
        if (id) window.__soakSeen.add(decodeURIComponent(id))
      }
    }
    note(document.body)
    new MutationObserver((changes) => changes.forEach((c) => c.addedNodes.forEach(note))).observe(document.body, { childList: true, subtree: true })
  })
}

const seenCount = (page) => page.evaluate(() => window.__soakSeen.size)
const toastCount = (page) => page.evaluate(() => document.querySelectorAll('.Vue-Toastification__toast--error').length)

async function go(page, path) {
  // The app's router, as its own links use it; the page then loads what it shows.
  await page.evaluate((p) => document.getElementById('app').__vue_app__.config.globalProperties.$router.push(p), path)
  await page.waitForFunction((p) => location.pathname === p, { timeout: 10000 }, path)
}

async function closeToasts(page) {
  await page.evaluate(() => document.querySelectorAll('.Vue-Toastification__close-button').forEach((b) => b.click()))
  await page.waitForFunction(() => document.querySelectorAll('.Vue-Toastification__toast').length === 0, { timeout: 10000 })
}

// ---- the run ----

async function main() {
  mkdirSync(out, { recursive: true })
  const work = mkdtempSync(join(tmpdir(), 'tolvane-soak-'))
  for (const d of ['cwd', 'data', 'config']) mkdirSync(join(work, d))
  mkdirSync(join(work, 'runtime'), { mode: 0o700 })

  const dev = await startDevice({ id: 'dev_north', cameras: cameraIds })
  if (off.has('pictures')) dev.override('GET', /^\/media\/image\//, { status: 404, body: { detail: 'Not Found' } })
  const cameras = cameraIds.map((id, i) => makeCamera({ id, name: `Camera ${i + 1}`, room_id: 'room_north', device_id: 'dev_north' }))
  const cloud = await startCloud({
    account,
    rooms: [makeRoom({ id: 'room_north', name: 'North', cameras })],
    devices: [makeDevice({ id: 'dev_north', ...deviceAddress(dev) })],
    counts: makeCounts({ camera: cameras.length, room: 1, device: 1 }),
  })
  const x = process.env.DISPLAY ? null : await startXvfb()
  const app = await launchApp({
    bin,
    display: x?.display ?? process.env.DISPLAY,
    cwd: join(work, 'cwd'),
    env: {
      XDG_DATA_HOME: join(work, 'data'),
      XDG_CONFIG_HOME: join(work, 'config'),
      XDG_RUNTIME_DIR: join(work, 'runtime'),
      TOLVANE_CLOUD_URL: cloud.url,
      // Nobody answers there: the candidates stay on the machine.
      TOLVANE_STUN_SERVER: 'stun:127.0.0.1:9',
    },
  })
  const { page } = app
  const problems = []
  page.on('pageerror', (e) => problems.push(String(e)))

  await page.evaluate(() => localStorage.setItem('lang', 'en'))
  await page.reload()
  await waitShown(page, 'input[type=password]')
  // The driver's DevTools session records the network for its own use, and the engine then keeps
  // each response of the page with its body, within a large budget, until the page navigates,
  // which this one never does: every fetch of a page and every detection picture added to the
  // renderer's private memory. An operator's window has no such session; the soak measures what
  // the operator's does.
  if (process.env.SOAK_NETWORK_LOG !== '1') await page._client().send('Network.disable')
  await watchDetections(page)
  await watchMedia(page)

  const samples = []
  const started = Date.now()
  const endAt = started + minutes * 60000
  let nextSample = started
  let sent = 0
  let missed = 0
  let signIns = 0
  let rounds = 0
  let hides = 0
  let alarmLeftOn = 0
  let toastMismatch = 0

  const cdp = await page.target().createCDPSession()
  // SOAK_SAMPLING=1: the engine's sampling heap profiler, where the core has it; each minute's
  // live sampled bytes, and the profiles of each minute in sampling/ for a diff of their stacks.
  let sampling = false
  if (process.env.SOAK_SAMPLING === '1') {
    try {
      await cdp.send('Memory.startSampling', { samplingInterval: 16384 })
      sampling = true
      mkdirSync(join(out, 'sampling'), { recursive: true })
    } catch (e) {
      log(`no sampling heap profiler: ${e.message}`)
    }
  }
  const sampledMiB = async (minute) => {
    if (!sampling) return undefined
    try {
      const { profile } = await cdp.send('Memory.getSamplingProfile')
      writeFileSync(join(out, 'sampling', `${String(minute).padStart(3, '0')}.json`), JSON.stringify(profile))
      return round1(profile.samples.reduce((a, x) => a + x.total, 0) / 2 ** 20)
    } catch (e) {
      log(`sampling profile: ${e.message}`)
      return undefined
    }
  }
  const sample = async () => {
    const minute = Math.round((Date.now() - started) / 60000)
    const s = {
      minute,
      ...measureTree(app.child.pid),
      sampledMiB: await sampledMiB(minute),
      jsHeapMiB: await pageHeapMiB(page),
      sent,
      seen: await seenCount(page),
      ...(await pageCounters(page, cdp)),
    }
    samples.push(s)
    log(`minute ${s.minute}: ${s.processes} processes, RSS ${s.rssMiB} MiB, PSS ${s.pssMiB} MiB, ${s.fds} fds, ${s.threads} threads, heap ${s.jsHeapMiB} MiB, ${s.seen}/${s.sent} seen, ${s.documents} documents, ${s.nodes} nodes, ${s.listeners} listeners${s.sampledMiB === undefined ? '' : `, sampled native ${s.sampledMiB} MiB`}`)
    log(`  ${Object.entries(s.kinds).map(([k, v]) => `${k} ${v.rssMiB}/${v.pssMiB}/${v.shmMiB}/${v.heapMiB}/${v.anonMiB}`).join(', ')} (RSS/PSS/shared/private heap/private anonymous MiB)`)
  }

  // On a loaded machine a sign-in can miss its 30 s; it is tried once more, and the summary counts
  // every such retry.
  let signInRetries = 0
  const signedIn = async () => {
    for (let attempt = 1; ; attempt++) {
      await signIn(page, account.username, account.password)
      try {
        await page.waitForFunction(() => location.pathname === '/watching', { timeout: 30000 })
        break
      } catch (e) {
        if (attempt === 2) throw e
        signInRetries += 1
        log(`sign-in ${signIns + 1}: not signed in within 30 s (${await page.evaluate(() => location.pathname)}), trying once more`)
      }
    }
    signIns += 1
  }

  await signedIn()
  const pages = ['/watching', `/watching/camera/${cameraIds[0]}`, '/archive', '/profile', '/settings']
  while (Date.now() < endAt) {
    rounds += 1
    // Detections reach only an open socket: the app reopens it after each sign-in.
    await dev.waitForSockets('notification', 1)
    const before = await seenCount(page)
    const burst = off.has('detections') ? 0 : 1 + (rounds % 3)
    for (let i = 0; i < burst; i++) {
      const record = makeRecord({ camera_id: cameraIds[(sent + i) % cameraIds.length], fire: 0.9, smoke: 0.4, created_at: new Date().toISOString() })
      dev.state.records.push(record)
      dev.notify(record)
    }
    sent += burst
    // The device's archive keeps the last 200 records, so each page shows as much every hour.
    if (dev.state.records.length > 200) dev.state.records.splice(0, dev.state.records.length - 200)
    try {
      await page.waitForFunction((want) => window.__soakSeen.size >= want, { timeout: 15000 }, before + burst)
    } catch {
      missed += before + burst - (await seenCount(page))
      log(`round ${rounds}: ${before + burst - (await seenCount(page))} detections not shown within 15 s`)
    }
    // One toast for each, none lost, none twice.
    if ((await toastCount(page)) !== burst) {
      toastMismatch += 1
      log(`round ${rounds}: ${await toastCount(page)} toasts for ${burst} detections`)
    }

    // Every page in turn, a moment on each: what an operator does between alarms.
    for (const path of pages) {
      if (!off.has('pages')) await go(page, path)
      await sleep(2500)
    }
    await go(page, '/watching')

    // Hide silences the alarm every other round; the toasts are closed every round.
    if (rounds % 2 === 0 && burst > 0) {
      await clickWhenShown(page, '[data-role=hide-notifications]', { visible: true, timeout: 10000 })
      hides += 1
    }
    await closeToasts(page)
    if ((await alarmState(page))?.paused === false) alarmLeftOn += 1

    if (rounds % 10 === 0) {
      await signOut(page)
      await sleep(1000)
      await signedIn()
    }
    if (Date.now() >= nextSample) {
      await sample()
      nextSample += 60000
    }
  }
  await sample()
  const pressure = await pressureProbe(page, cdp, app.child.pid)
  log(`renderer under simulated critical memory pressure: RSS ${pressure.before.rssMiB} -> ${pressure.after.rssMiB} MiB, shared ${pressure.before.shmMiB} -> ${pressure.after.shmMiB} MiB`)

  // Baseline: the mean of the minutes right after the warm-up; end: the mean of the last ones.
  const mean = (list, key) => Math.round((list.reduce((a, s) => a + s[key], 0) / Math.max(1, list.length)) * 10) / 10
  const span = Math.max(1, warmupMinutes)
  const baseList = samples.filter((s) => s.minute >= warmupMinutes && s.minute < warmupMinutes + span)
  const endList = samples.slice(-span)
  const keys = ['rssMiB', 'pssMiB', 'fds', 'threads', 'jsHeapMiB']
  const figures = Object.fromEntries(
    keys.map((k) => [k, { baseline: mean(baseList, k), end: mean(endList, k), peak: Math.max(...samples.map((s) => s[k])) }]),
  )
  // Memory is flat when its slope after the warm-up (least squares, MiB a minute) stays within a
  // small bound, for the whole tree and for each kind of process: a cache that fills for ten
  // minutes and then keeps gaining a megabyte a minute passes a rule of "the end within 10 % of
  // the baseline", not this one. Descriptors and threads come in steps: the end within a margin.
  const slopeFrom = Number(process.env.SOAK_SLOPE_FROM ?? Math.max(warmupMinutes, Math.floor(minutes / 3)))
  const tail = samples.filter((s) => s.minute >= slopeFrom)
  const slope = (values) => {
    const points = tail.map((s, i) => [s.minute, values[i]])
    if (points.length < 3) return 0
    const mx = points.reduce((a, [x]) => a + x, 0) / points.length
    const my = points.reduce((a, [, y]) => a + y, 0) / points.length
    const sxx = points.reduce((a, [x]) => a + (x - mx) ** 2, 0)
    return sxx === 0 ? 0 : Math.round((points.reduce((a, [x, y]) => a + (x - mx) * (y - my), 0) / sxx) * 1000) / 1000
  }
  const slopeBound = Number(process.env.SOAK_SLOPE_BOUND ?? 0.25)
  const slopes = { total: Object.fromEntries(['rssMiB', 'pssMiB', 'jsHeapMiB'].map((k) => [k, slope(tail.map((s) => s[k]))])) }
  for (const kind of [...new Set(samples.flatMap((s) => Object.keys(s.kinds)))].sort()) {
    slopes[kind] = Object.fromEntries(['rssMiB', 'pssMiB'].map((k) => [k, slope(tail.map((s) => s.kinds[kind]?.[k] ?? 0))]))
  }
  const margin = { fds: 10, threads: 5 }
  const grew = [
    ...Object.entries(slopes).flatMap(([who, f]) => Object.entries(f).filter(([, v]) => v > slopeBound).map(([k, v]) => `${who} ${k} +${v} MiB/min`)),
    ...Object.keys(margin).filter((k) => figures[k].end > figures[k].baseline + margin[k]),
  ]
  const kindNames = [...new Set(samples.flatMap((s) => Object.keys(s.kinds)))].sort()
  const kindMean = (list, kind, key) => mean(list.map((s) => ({ v: s.kinds[kind]?.[key] ?? 0 })), 'v')
  const byKind = Object.fromEntries(
    kindNames.map((kind) => [
      kind,
      Object.fromEntries(
        ['rssMiB', 'pssMiB', 'shmMiB', 'threads'].map((key) => [
          key,
          { first: samples[0].kinds[kind]?.[key] ?? 0, baseline: kindMean(baseList, kind, key), end: kindMean(endList, kind, key) },
        ]),
      ),
    ]),
  )
  const seen = await seenCount(page)
  const summary = { minutes, off: [...off], networkLog: process.env.SOAK_NETWORK_LOG === '1', rounds, signIns, signInRetries, hides, sent, seen, missed, toastMismatch, alarmLeftOn, problems, figures, byKind, slopeFrom, slopeBound, slopes, pressure, grew }
  writeFileSync(join(out, 'summary.json'), `${JSON.stringify(summary, null, 2)}\n`)
  writeFileSync(
    join(out, 'samples.csv'),
    [
      ['minute,processes,rss_mib,pss_mib,fds,threads,js_heap_mib,sent,seen,documents,nodes,listeners', ...kindNames.flatMap((k) => [`${k}_rss_mib`, `${k}_pss_mib`, `${k}_shm_mib`])].join(','),
      ...samples.map((s) =>
        [s.minute, s.processes, s.rssMiB, s.pssMiB, s.fds, s.threads, s.jsHeapMiB, s.sent, s.seen, s.documents, s.nodes, s.listeners, ...kindNames.flatMap((k) => [s.kinds[k]?.rssMiB ?? 0, s.kinds[k]?.pssMiB ?? 0, s.kinds[k]?.shmMiB ?? 0])].join(','),
      ),
    ].join('\n') + '\n',
  )

  await stopApp(app)
  await cloud.stop()
  await dev.stop()
  if (x) {
    x.child.kill('SIGTERM')
    await waitForExit(x.child, 10000)
  }

  log(`${rounds} rounds, ${signIns} sign-ins (${signInRetries} retried), ${hides} hides; ${seen} of ${sent} detections shown, ${missed} missed, ${toastMismatch} rounds with a wrong toast count; alarm left sounding ${alarmLeftOn} times`)
  for (const k of keys) log(`${k}: baseline ${figures[k].baseline}, end ${figures[k].end}, peak ${figures[k].peak}`)
  for (const [kind, f] of Object.entries(byKind)) {
    log(`${kind}: RSS ${f.rssMiB.first} -> ${f.rssMiB.baseline} -> ${f.rssMiB.end}, PSS ${f.pssMiB.first} -> ${f.pssMiB.baseline} -> ${f.pssMiB.end} MiB (first, baseline, end)`)
  }
  for (const [who, f] of Object.entries(slopes)) log(`${who} after minute ${slopeFrom}: ${Object.entries(f).map(([k, v]) => `${k} ${v >= 0 ? '+' : ''}${v}`).join(', ')} MiB/min (bound ${slopeBound})`)
  if (problems.length) log(`page errors: ${problems.length}: ${problems.slice(0, 3).join(' | ')}`)
  const ok = missed === 0 && seen === sent && toastMismatch === 0 && grew.length === 0 && alarmLeftOn === 0 && problems.length === 0
  log(ok ? 'flat: every detection shown, nothing grew' : `not flat: ${grew.join(', ') || 'see the counts above'}`)
  log(`samples and summary in ${out}`)
  return ok
}

main().then(
  (ok) => process.exit(ok ? 0 : 1),
  (e) => {
    console.error(e)
    process.exit(2)
  },
)
