// The whole road in the real window: the page calls save_rooms (500 rooms × 10 cameras) and
// get_rooms through window.__TOLVANE_BRIDGE__, the first time after the app's start and then warm,
// timed in the page from the call to its settled promise (the argument's serialisation and the
// reply's parse included). Before the first calls a small data command opens the store, as the
// sign-in's commands do in the app; its time is printed apart. The app runs under Xvfb (started here when there is no display), driven
// over its DevTools endpoint; beside it, in the same run, rooms_bench times the same commands
// alone. Nothing here is part of the test run.
//
//   cd desktop/shell/e2e && npm ci && cd ../../..
//   taskset -c 6,7 node bench/window_bench.mjs build/desktop/shell/tolvane-desktop build/bench/rooms_bench
//
// Options after the paths: --rounds N (warm rounds, default 10), --starts N (fresh app starts,
// each with its first call timed, default 3).
import { spawnSync } from 'node:child_process'
import { mkdtempSync, mkdirSync, readFileSync, rmSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { dirname, join, resolve } from 'node:path'
import { launchApp, startXvfb, stopApp } from '../desktop/shell/e2e/window-kit.mjs'

const args = process.argv.slice(2)
const option = (name, fallback) => {
  const at = args.indexOf(name)
  return at >= 0 ? Number(args[at + 1]) : fallback
}
const paths = args.filter((a, i) => !a.startsWith('--') && !(i > 0 && args[i - 1].startsWith('--')))
if (paths.length < 1) {
  console.error('usage: node bench/window_bench.mjs <tolvane-desktop> [<rooms_bench>] [--rounds N] [--starts N]')
  process.exit(2)
}
const bin = resolve(paths[0])
const roomsBench = paths[1] ? resolve(paths[1]) : null
const rounds = option('--rounds', 10)
const starts = option('--starts', 3)

// In the page: the rooms as rooms_bench builds them, then the timed calls. Answers in ms.
function pageRun({ rounds, first }) {
  const camera = (roomId, i) => ({
    id: `${roomId}_cam_${i}`,
    name: `cam_${i}`,
    protocol: 'rtsp',
    login_password: ['operator', `secret_${i}`],
    ip_address: `10.0.${i}.2`,
    port: 554,
    url: '/stream/main',
    is_ptz: i % 3 === 0,
    channel: i + 1,
    organization_id: 'org_one',
    branch_id: 'branch_one',
    room_id: roomId,
    device_id: `dev_${i % 4}`,
    created_at: '2024-01-01T00:00:00Z',
    updated_at: null,
    rec_settings: {
      input_width: 640,
      input_height: 480,
      nms_threshold: 0.5,
      score_threshold: 0.25,
      confidence_threshold: 0.75,
      classes: [
        { class_type: 'fire', threshold: 0.5 },
        { class_type: 'smoke', threshold: 0.625 },
      ],
    },
  })
  const rooms = []
  for (let r = 0; r < 500; ++r) {
    const id = `room_${r}`
    rooms.push({
      id,
      name: `room_north_${r}`,
      room_type: 'hall',
      organization_id: 'org_one',
      branch_id: 'branch_one',
      cameras: Array.from({ length: 10 }, (_, c) => camera(id, c)),
      created_at: '2024-01-01T00:00:00Z',
      updated_at: '2024-02-01T00:00:00Z',
    })
  }
  const bridge = window.__TOLVANE_BRIDGE__
  const timed = async (command, arg) => {
    const t = performance.now()
    const value = await bridge.invoke(command, arg)
    return { ms: performance.now() - t, value }
  }
  return (async () => {
    const out = { save: [], get: [], open: null }
    // As the sign-in's own commands do before the operator's rooms arrive, a small data command
    // opens the store first (the app opens it under the first command that needs data).
    if (first) out.open = (await timed('get_devices', {})).ms
    for (let i = 0; i < (first ? 1 : rounds); ++i) {
      const s = await timed('save_rooms', { data: rooms })
      const g = await timed('get_rooms', {})
      if (!Array.isArray(g.value) || g.value.length !== 500 || g.value[499].cameras.length !== 10) {
        throw new Error('get_rooms did not answer the 500 rooms')
      }
      out.save.push(s.ms)
      out.get.push(g.ms)
    }
    return out
  })()
}

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b)
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2
}
const fmt = (x) => x.toFixed(1).padStart(8)

let display = process.env.DISPLAY
let xvfb = null
if (!display) {
  const x = await startXvfb()
  xvfb = x.child
  display = x.display
}

const firsts = { save: [], get: [], open: [] }
const warm = { save: [], get: [] }
try {
  for (let s = 0; s < starts; ++s) {
    // Each start on a fresh profile and store, as the first sign-in after installing.
    const work = mkdtempSync(join(tmpdir(), 'tolvane-window-bench-'))
    for (const d of ['cwd', 'data', 'config']) mkdirSync(join(work, d))
    mkdirSync(join(work, 'runtime'), { mode: 0o700 })
    const app = await launchApp({
      bin,
      display,
      cwd: join(work, 'cwd'),
      env: {
        XDG_DATA_HOME: join(work, 'data'),
        XDG_CONFIG_HOME: join(work, 'config'),
        XDG_RUNTIME_DIR: join(work, 'runtime'),
        TOLVANE_CLOUD_URL: 'http://127.0.0.1:9',
        TOLVANE_STUN_SERVER: 'stun:127.0.0.1:9',
      },
    })
    try {
      const first = await app.page.evaluate(pageRun, { rounds, first: true })
      firsts.save.push(first.save[0])
      firsts.get.push(first.get[0])
      firsts.open.push(first.open)
      if (s === 0) {
        const w = await app.page.evaluate(pageRun, { rounds, first: false })
        warm.save.push(...w.save)
        warm.get.push(...w.get)
      }
    } finally {
      await stopApp(app)
      rmSync(work, { recursive: true, force: true })
    }
  }
} finally {
  xvfb?.kill('SIGTERM')
}

let commands = null
if (roomsBench) {
  // The bench prints its own table; its figures are read from the file it writes.
  const out = join(mkdtempSync(join(tmpdir(), 'tolvane-window-bench-')), 'rooms.json')
  spawnSync(
    roomsBench,
    ['--benchmark_filter=SaveRooms_App|GetRooms_App|SaveAndGet_App', `--benchmark_out=${out}`, '--benchmark_out_format=json', '--benchmark_min_time=1'],
    { stdio: 'ignore' },
  )
  const json = readFileSync(out, 'utf8')
  rmSync(dirname(out), { recursive: true, force: true })
  const ms = (b) => (b.time_unit === 'ms' ? b.real_time : b.real_time / 1e6)
  commands = Object.fromEntries(
    JSON.parse(json)
      .benchmarks.filter((b) => b.run_type !== 'aggregate')
      .map((b) => [b.name.replace(/\/.*$/, ''), ms(b)]),
  )
}

const wSave = median(warm.save)
const wGet = median(warm.get)
const fSave = median(firsts.save)
const fGet = median(firsts.get)
console.log('In the window (ms; medians):      save_rooms  get_rooms     both')
console.log(`  first after start (${starts} starts)  ${fmt(fSave)}   ${fmt(fGet)} ${fmt(fSave + fGet)}`)
console.log(`  warm (${rounds} rounds)              ${fmt(wSave)}   ${fmt(wGet)} ${fmt(wSave + wGet)}`)
console.log(`  first / warm                     ${(fSave / wSave).toFixed(2).padStart(7)}x  ${(fGet / wGet).toFixed(2).padStart(7)}x ${((fSave + fGet) / (wSave + wGet)).toFixed(2).padStart(7)}x`)
console.log(`  first starts: save ${firsts.save.map((x) => x.toFixed(1)).join(', ')}; get ${firsts.get.map((x) => x.toFixed(1)).join(', ')}`)
console.log(`  the store's open before them (get_devices, the first data command): ${firsts.open.map((x) => x.toFixed(1)).join(', ')}`)
if (commands) {
  const cSave = commands.SaveRooms_App
  const cGet = commands.GetRooms_App
  const cBoth = commands.SaveAndGet_App
  console.log(`rooms_bench, the commands alone  ${fmt(cSave)}   ${fmt(cGet)} ${fmt(cBoth)}`)
  console.log(`  window warm / commands         ${(wSave / cSave).toFixed(2).padStart(7)}x  ${(wGet / cGet).toFixed(2).padStart(7)}x ${((wSave + wGet) / cBoth).toFixed(2).padStart(7)}x`)
}
