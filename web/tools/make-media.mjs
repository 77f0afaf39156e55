// Regenerates the pictures and the alarm sound that the UI ships (all drawn or synthesised here).
// Run from web/: node tools/make-media.mjs. The sound needs the `lame` encoder (Debian: lame).
// The outputs are committed, so builds and tests never run this.
import { spawnSync } from 'node:child_process'
import { writeFileSync } from 'node:fs'
import { paint, hex, shapes as s } from './png.js'

const out = (p) => new URL(`../${p}`, import.meta.url)

// Stand-in for a device picture that failed to load: a framed landscape glyph, struck through.
function missingImage() {
  const grey = hex('#9CA3AF')
  return paint(320, 240, hex('#E5E7EB'), [
    { inside: s.and(s.rect(100, 60, 220, 160), s.not(s.rect(108, 68, 212, 152))), colour: grey },
    { inside: s.polygon([[112, 148], [145, 108], [168, 132], [182, 118], [208, 148]]), colour: grey },
    { inside: s.circle(186, 88, 9), colour: grey },
    { inside: s.line(92, 172, 228, 48, 8), colour: hex('#6B7280') },
  ])
}

// Profile picture until the operator picks one: head and shoulders.
function avatarPlaceholder() {
  const figure = hex('#A3A8AF')
  return paint(300, 350, hex('#DCDFE3'), [
    { inside: s.circle(150, 132, 62), colour: figure },
    { inside: s.and(s.ellipse(150, 350, 125, 135), s.rect(0, 0, 300, 350)), colour: figure },
  ])
}

// Sample picture of a storage hall in perspective (no page shows it).
function cameraSample() {
  const vx = 232
  const vy = 132
  const shelf = (side, depth0, depth1, colour) => {
    // A rack face between two depths along one side wall.
    const x = (d) => vx + side * (200 / d)
    const yTop = (d) => vy - 110 / d
    const yBot = (d) => vy + 150 / d
    return {
      inside: s.polygon([[x(depth0), yTop(depth0)], [x(depth1), yTop(depth1)], [x(depth1), yBot(depth1)], [x(depth0), yBot(depth0)]]),
      colour,
    }
  }
  const list = [
    { inside: s.polygon([[0, 0], [465, 0], [vx + 70, vy - 40], [vx - 70, vy - 40]]), colour: hex('#3A3F47') },
    { inside: s.rect(vx - 70, vy - 40, vx + 70, vy + 45), colour: hex('#8C9096') },
    { inside: s.polygon([[0, 304], [465, 304], [vx + 70, vy + 45], [vx - 70, vy + 45]]), colour: hex('#6E6A63') },
    { inside: s.polygon([[0, 0], [vx - 70, vy - 40], [vx - 70, vy + 45], [0, 304]]), colour: hex('#5A5E66') },
    { inside: s.polygon([[465, 0], [vx + 70, vy - 40], [vx + 70, vy + 45], [465, 304]]), colour: hex('#5A5E66') },
  ]
  for (const [d0, d1] of [[1.1, 1.6], [1.8, 2.4], [2.6, 3.2]]) {
    list.push(shelf(-1, d0, d1, hex('#2F5F8A')), shelf(1, d0, d1, hex('#2F5F8A')))
    for (const side of [-1, 1]) {
      for (let k = 1; k < 4; k++) {
        const y = (d) => vy - 110 / d + (k * 260) / 4 / d
        const x = (d) => vx + side * (200 / d)
        list.push({ inside: s.polygon([[x(d0), y(d0) - 2 / d0], [x(d1), y(d1) - 2 / d1], [x(d1), y(d1) + 3 / d1], [x(d0), y(d0) + 3 / d0]]), colour: hex('#E0A030') })
      }
    }
  }
  list.push({ inside: s.polygon([[222, 304], [243, 304], [vx + 2, vy + 45], [vx - 2, vy + 45]]), colour: hex('#FFC700') })
  for (const [x, y, r] of [[232, 30, 14], [232, 62, 9], [232, 82, 6]]) {
    list.push({ inside: s.ellipse(x, y, r * 2.2, r * 0.6), colour: hex('#FFF6D8') })
  }
  return paint(465, 304, hex('#000000'), list, 3)
}

// Two short beeps and a pause, once a second, for 1146 frames of 1152 samples at 44.1 kHz.
function alarmPcm() {
  const rate = 44100
  const total = 1146 * 1152 - 2257 // less what the encoder adds as delay and padding
  const pcm = Buffer.alloc(total * 4)
  const beeps = [[0.0, 0.2], [0.3, 0.5]]
  const freq = 1046.5
  const ramp = 0.008
  for (let i = 0; i < total; i++) {
    const t = i / rate
    const c = t % 1
    let v = 0
    for (const [a, b] of beeps) {
      if (c < a || c >= b) continue
      const env = Math.min(1, (c - a) / ramp, (b - c) / ramp)
      const w = 2 * Math.PI * freq * t
      v = env * 0.45 * (Math.sin(w) + Math.sin(3 * w) / 3 + Math.sin(5 * w) / 5)
    }
    const sample = Math.max(-32768, Math.min(32767, Math.round(v * 32767)))
    pcm.writeInt16LE(sample, i * 4)
    pcm.writeInt16LE(sample, i * 4 + 2)
  }
  return pcm
}

function alarmMp3(path) {
  const args = ['-r', '-s', '44.1', '--bitwidth', '16', '--signed', '--little-endian', '-m', 'j', '-b', '96', '--cbr', '--resample', '44.1',
    '--add-id3v2', '--pad-id3v2-size', '8386', '--tt', 'Alarm beeps', '--ta', 'tolvane', '--ty', '2025', '-', path]
  const r = spawnSync('lame', args, { input: alarmPcm(), stdio: ['pipe', 'inherit', 'inherit'] })
  if (r.error || r.status !== 0) throw new Error(`lame failed: ${r.error ?? r.status}`)
}

writeFileSync(out('src/assets/png/no-image-available.png'), missingImage())
writeFileSync(out('src/assets/png/avatar-placeholder.png'), avatarPlaceholder())
writeFileSync(out('public/camera-1.png'), cameraSample())
alarmMp3(out('public/alarm-beeps.mp3').pathname)
