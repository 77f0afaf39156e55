// The operator's sign-in in the real window against the stand-in cloud (scripts/stand-in.mjs):
// from the Enter in the password field to the first frame of the watching page, split into the
// cloud's five answers, each native command the page calls on the way (the sign-in's five saves,
// then what the watching page's layout reads), and the page's own work between them. Each start is
// a fresh app on a fresh profile and store: its first sign-in opens the store, the later ones
// (after a sign-out) find it open. Given two apps, their starts alternate. Beside them, in the same
// run, password_hash_bench times the hash that save_auth_data computes. Nothing here is part of the
// test run.
//
//   (cd web && npm ci) && (cd desktop/shell/e2e && npm ci)
//   taskset -c 0,1 node bench/sign_in_bench.mjs build/tolvane-desktop [other/tolvane-desktop] \
//     [--hash build/bench/password_hash_bench] [--starts N] [--rounds N]
//
// --starts N: fresh starts of each app (default 3); --rounds N: sign-ins after the first in each
// start (default 5).
import { spawn, spawnSync } from 'node:child_process'
import { mkdtempSync, mkdirSync, readFileSync, rmSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { dirname, join, resolve } from 'node:path'
import { fileURLToPath } from 'node:url'
import { launchApp, signOut, startXvfb, stopApp, waitShown } from '../desktop/shell/e2e/window-kit.mjs'

const root = resolve(dirname(fileURLToPath(import.meta.url)), '..')
const args = process.argv.slice(2)
const valued = new Set(['--starts', '--rounds', '--hash'])
const option = (name, fallback) => {
  const at = args.indexOf(name)
  return at >= 0 ? args[at + 1] : fallback
}
const bins = args.filter((a, i) => !a.startsWith('--') && !(i > 0 && valued.has(args[i - 1]))).map((p) => resolve(p))
if (bins.length < 1 || bins.length > 2) {
  console.error('usage: node bench/sign_in_bench.mjs <tolvane-desktop> [<tolvane-desktop>] [--hash <password_hash_bench>] [--starts N] [--rounds N]')
  process.exit(2)
}
const starts = Number(option('--starts', 3))
const rounds = Number(option('--rounds', 5))
const hashBench = option('--hash', null)

// Before any of the page's scripts: every bridge call and its settling, timed. The bridge object
// is frozen when the shell defines it, so the definition itself is wrapped.
function timeBridgeCalls() {
  const calls = []
  window.__signInCalls = calls
  const define = Object.defineProperty
  Object.defineProperty = function (target, name, desc) {
    if (target === window && name === '__TOLVANE_BRIDGE__' && desc && desc.value && typeof desc.value.invoke === 'function') {
      const inner = desc.value
      desc = {
        ...desc,
        value: Object.freeze({
          invoke(command, args) {
            const call = { command, start: performance.now(), end: null }
            calls.push(call)
            const answer = inner.invoke(command, args)
            // Registered before the caller's own await, so it runs first when the answer settles.
            answer.then(
              () => (call.end = performance.now()),
              () => (call.end = performance.now()),
            )
            return answer
          },
        }),
      }
    }
    return define.call(this, target, name, desc)
  }
}

// In the page, before the Enter: marks its time and watches for the watching page's first frame.
function armSignIn() {
  window.__signInCalls.length = 0
  performance.clearResourceTimings()
  performance.setResourceTimingBufferSize(1000)
  window.__signIn = { enter: null, shown: null }
  const onKey = (e) => {
    if (e.key === 'Enter' && window.__signIn.enter === null) window.__signIn.enter = e.timeStamp
  }
  document.addEventListener('keydown', onKey, true)
  window.__signInShown = new Promise((settled) => {
    const look = (frame) => {
      if (location.pathname === '/watching' && document.querySelector('[data-page=watching]')) {
        window.__signIn.shown = frame
        document.removeEventListener('keydown', onKey, true)
        settled()
      } else {
        requestAnimationFrame(look)
      }
    }
    requestAnimationFrame(look)
  })
}

function readSignIn(cloudUrl) {
  const { enter, shown } = window.__signIn
  const cloud = performance
    .getEntriesByType('resource')
    .filter((r) => r.name.startsWith(cloudUrl) && r.startTime >= enter)
    .map((r) => ({ name: new URL(r.name).pathname, start: r.startTime - enter, end: r.responseEnd - enter }))
  const calls = window.__signInCalls
    .filter((c) => c.start >= enter && c.start <= shown)
    .map((c) => ({ command: c.command, start: c.start - enter, end: (c.end ?? shown) - enter }))
  return { shown: shown - enter, cloud, calls }
}

const stand = await new Promise((ok, fail) => {
  const child = spawn(process.execPath, [join(root, 'scripts/stand-in.mjs')], { stdio: ['ignore', 'pipe', 'ignore'] })
  let text = ''
  child.once('error', fail)
  child.stdout.on('data', (chunk) => {
    text += chunk
    const nl = text.indexOf('\n')
    if (nl >= 0) ok({ child, ...JSON.parse(text.slice(0, nl)) })
  })
  setTimeout(() => fail(new Error('the stand-in did not start')), 30000).unref()
})

let display = process.env.DISPLAY
let xvfb = null
if (!display) {
  const x = await startXvfb()
  xvfb = x.child
  display = x.display
}

async function signInOnce(page) {
  await page.evaluate(armSignIn)
  await waitShown(page, 'input[name=username]')
  await page.$eval('input[name=username]', (e) => (e.value = ''))
  await page.$eval('input[name=password]', (e) => (e.value = ''))
  await page.type('input[name=username]', stand.username)
  await page.type('input[name=password]', stand.password)
  await page.focus('input[name=password]')
  await page.keyboard.press('Enter')
  await page.waitForFunction(() => window.__signIn.shown !== null, { timeout: 30000 })
  return page.evaluate(readSignIn, stand.cloud_url)
}

// Per app: the first sign-in of each start, and the later ones.
const runs = bins.map(() => ({ first: [], warm: [] }))
try {
  for (let s = 0; s < starts; ++s) {
    for (let b = 0; b < bins.length; ++b) {
      const work = mkdtempSync(join(tmpdir(), 'tolvane-sign-in-bench-'))
      for (const d of ['cwd', 'data', 'config']) mkdirSync(join(work, d))
      mkdirSync(join(work, 'runtime'), { mode: 0o700 })
      const app = await launchApp({
        bin: bins[b],
        display,
        cwd: join(work, 'cwd'),
        env: {
          XDG_DATA_HOME: join(work, 'data'),
          XDG_CONFIG_HOME: join(work, 'config'),
          XDG_RUNTIME_DIR: join(work, 'runtime'),
          TOLVANE_CLOUD_URL: stand.cloud_url,
          TOLVANE_STUN_SERVER: 'stun:127.0.0.1:9',
        },
      })
      try {
        await app.page.evaluateOnNewDocument(timeBridgeCalls)
        await app.page.reload()
        await waitShown(app.page, 'input[type=password]', { timeout: 60000 })
        if (!(await app.page.evaluate(() => Array.isArray(window.__signInCalls)))) throw new Error('the bridge calls are not timed')
        for (let r = 0; r <= rounds; ++r) {
          const one = await signInOnce(app.page)
          ;(r === 0 ? runs[b].first : runs[b].warm).push(one)
          await signOut(app.page)
        }
      } finally {
        await stopApp(app)
        rmSync(work, { recursive: true, force: true })
      }
    }
  }
} finally {
  xvfb?.kill('SIGTERM')
  stand.child.kill('SIGTERM')
}

let hashMs = null
if (hashBench) {
  const out = join(mkdtempSync(join(tmpdir(), 'tolvane-sign-in-bench-')), 'hash.json')
  spawnSync(resolve(hashBench), [`--benchmark_out=${out}`, '--benchmark_out_format=json', '--benchmark_repetitions=3'], { stdio: 'ignore' })
  const bench = JSON.parse(readFileSync(out, 'utf8')).benchmarks.find((b) => b.aggregate_name === 'median')
  rmSync(dirname(out), { recursive: true, force: true })
  hashMs = bench.time_unit === 'ms' ? bench.real_time : bench.real_time / 1e6
}

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b)
  if (s.length === 0) return NaN
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2
}
const f = (x) => (Number.isFinite(x) ? x.toFixed(1) : '-').padStart(7)

// One sign-in in parts: the cloud up to its last answer; after it, each command in the order
// called (a name called twice keeps both), and the page's own time, what is left.
function parts(one) {
  const lastCloud = Math.max(...one.cloud.map((c) => c.end))
  const after = one.calls.filter((c) => c.start >= lastCloud)
  const commands = new Map()
  let inCommands = 0
  let busyUntil = lastCloud
  for (const c of after) {
    let name = c.command
    for (let k = 2; commands.has(name); ++k) name = `${c.command}#${k}`
    commands.set(name, c.end - c.start)
    // Commands may overlap (the layout's reads start together) or settle after the page's first
    // frame: count the time one is running before it.
    const end = Math.min(c.end, one.shown)
    const from = Math.max(c.start, busyUntil)
    if (end > from) inCommands += end - from
    busyUntil = Math.max(busyUntil, end)
  }
  const afterCloud = one.shown - lastCloud
  return { cloud: lastCloud, afterCloud, commands, page: afterCloud - inCommands, total: one.shown }
}

function report(label, list) {
  if (list.length === 0) return
  const ps = list.map(parts)
  const names = []
  for (const p of ps) for (const n of p.commands.keys()) if (!names.includes(n)) names.push(n)
  console.log(`  ${label} (${list.length} sign-ins; medians, then each in ms)`)
  const row = (name, xs) => console.log(`    ${name.padEnd(28)}${f(median(xs))}   ${xs.map((x) => x.toFixed(1)).join(', ')}`)
  row('Enter to the watching page', ps.map((p) => p.total))
  row('cloud (to its last answer)', ps.map((p) => p.cloud))
  row('after the cloud', ps.map((p) => p.afterCloud))
  for (const n of names) row(`  ${n}`, ps.map((p) => p.commands.get(n) ?? NaN).filter(Number.isFinite))
  row('  the page (the rest)', ps.map((p) => p.page))
}

let load = readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 3).join(' ')
console.log(`Sign-in in the window against the stand-in cloud (load ${load}), ${starts} starts of each app alternately`)
bins.forEach((bin, b) => {
  console.log(`${bin}`)
  report('first sign-in of a start (opens the store)', runs[b].first)
  report('later sign-ins', runs[b].warm)
})
if (hashMs !== null) console.log(`the password hash alone (password_hash_bench, median of 3): ${hashMs.toFixed(1)} ms`)
