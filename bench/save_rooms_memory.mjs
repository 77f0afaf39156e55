// The process's memory over many saves: save_rooms of the 500-room table (500 rooms × 10 cameras,
// about 2.8 MB of JSON, as a sign-in sends it) N times through the headless driver
// (tolvane-invoke, the app's real dispatcher) on a fresh store, then its peak resident size as
// /usr/bin/time -v reports it, and the saves' wall time. Nothing here is part of the test run.
//
//   taskset -c 0,1 node bench/save_rooms_memory.mjs build/desktop/tolvane-invoke [--saves 60]
import { spawn } from 'node:child_process'
import { mkdtempSync, rmSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join, resolve } from 'node:path'

const args = process.argv.slice(2)
const at = args.indexOf('--saves')
const saves = at >= 0 ? Number(args[at + 1]) : 60
const bin = resolve(args.find((a, i) => !a.startsWith('--') && !(i > 0 && args[i - 1].startsWith('--'))) ?? '')

// The rooms as bench/rooms_argument.h builds them.
const camera = (roomId, i) => ({
  id: `${roomId}_cam_${i}`, name: `cam_${i}`, protocol: 'rtsp',
  login_password: ['operator', `secret_${i}`], ip_address: `10.0.${i}.2`, port: 554,
  url: '/stream/main', is_ptz: i % 3 === 0, channel: i + 1, organization_id: 'org_one',
  branch_id: 'branch_one', room_id: roomId, device_id: `dev_${i % 4}`,
  created_at: '2024-01-01T00:00:00Z', updated_at: null,
  rec_settings: {
    input_width: 640, input_height: 480, nms_threshold: 0.5, score_threshold: 0.25,
    confidence_threshold: 0.75,
    classes: [{ class_type: 'fire', threshold: 0.5 }, { class_type: 'smoke', threshold: 0.625 }],
  },
})
const rooms = []
for (let r = 0; r < 500; ++r) {
  const id = `room_${r}`
  rooms.push({
    id, name: `room_north_${r}`, room_type: 'hall', organization_id: 'org_one',
    branch_id: 'branch_one', cameras: Array.from({ length: 10 }, (_, c) => camera(id, c)),
    created_at: '2024-01-01T00:00:00Z', updated_at: '2024-02-01T00:00:00Z',
  })
}
const line = JSON.stringify({ cmd: 'save_rooms', args: { data: rooms } }) + '\n'

const dir = mkdtempSync(join(tmpdir(), 'save-rooms-memory-'))
const child = spawn('/usr/bin/time', ['-v', bin], { cwd: dir, stdio: ['pipe', 'pipe', 'pipe'] })
let answers = 0
let failed = 0
let pending = ''
let started = 0
let stderr = ''
child.stdout.on('data', (chunk) => {
  pending += chunk
  for (let nl = pending.indexOf('\n'); nl >= 0; nl = pending.indexOf('\n')) {
    if (!pending.startsWith('{"ok"')) failed += 1
    pending = pending.slice(nl + 1)
    answers += 1
    if (answers < saves) child.stdin.write(line)
    else child.stdin.end()
  }
})
child.stderr.on('data', (chunk) => { stderr += chunk })
child.on('close', (code) => {
  const ms = performance.now() - started
  rmSync(dir, { recursive: true, force: true })
  const peak = /Maximum resident set size \(kbytes\): (\d+)/.exec(stderr)
  if (code !== 0 || failed > 0 || !peak) {
    console.error(`driver ended with ${code}, ${failed} failed answers\n${stderr}`)
    process.exit(1)
  }
  const mib = Number(peak[1]) / 1024
  console.log(`${saves} saves: peak RSS ${mib.toFixed(1)} MiB, ${(ms / saves).toFixed(1)} ms a save (the process's start and close included)`)
})
started = performance.now()
child.stdin.write(line)
