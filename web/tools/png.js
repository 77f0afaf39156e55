// Minimal PNG writer (8-bit RGBA, no interlace) and a supersampled painter for the small pictures
// the UI ships and the device stand-in serves. Node only.
import { deflateSync } from 'node:zlib'

const crcTable = new Uint32Array(256).map((_, n) => {
  let c = n
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1
  return c >>> 0
})

function crc32(buf) {
  let c = 0xffffffff
  for (const b of buf) c = crcTable[(c ^ b) & 0xff] ^ (c >>> 8)
  return (c ^ 0xffffffff) >>> 0
}

function chunk(type, data) {
  const head = Buffer.alloc(8)
  head.writeUInt32BE(data.length, 0)
  head.write(type, 4, 'ascii')
  const crc = Buffer.alloc(4)
  crc.writeUInt32BE(crc32(Buffer.concat([head.subarray(4), data])), 0)
  return Buffer.concat([head, data, crc])
}

export function encodePng(width, height, rgba) {
  const ihdr = Buffer.alloc(13)
  ihdr.writeUInt32BE(width, 0)
  ihdr.writeUInt32BE(height, 4)
  ihdr[8] = 8 // bit depth
  ihdr[9] = 6 // colour type RGBA
  const stride = width * 4
  const raw = Buffer.alloc((stride + 1) * height)
  for (let y = 0; y < height; y++) {
    raw[y * (stride + 1)] = 0 // filter: none
    rgba.copy(raw, y * (stride + 1) + 1, y * stride, (y + 1) * stride)
  }
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', ihdr),
    chunk('IDAT', deflateSync(raw, { level: 9 })),
    chunk('IEND', Buffer.alloc(0)),
  ])
}

export function hex(colour, alpha = 1) {
  const v = parseInt(colour.replace('#', ''), 16)
  return [(v >> 16) & 255, (v >> 8) & 255, v & 255, Math.round(alpha * 255)]
}

// Shapes are { inside(x, y), colour: [r, g, b, a] }, painted in order over the background;
// each pixel averages samples × samples points, which smooths the edges.
export function paint(width, height, background, shapes, samples = 4) {
  const out = Buffer.alloc(width * height * 4)
  const step = 1 / samples
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) {
      const acc = [0, 0, 0, 0]
      for (let sy = 0; sy < samples; sy++) {
        for (let sx = 0; sx < samples; sx++) {
          const px = x + (sx + 0.5) * step
          const py = y + (sy + 0.5) * step
          let c = background
          for (const s of shapes) {
            if (!s.inside(px, py)) continue
            const a = s.colour[3] / 255
            c = [0, 1, 2].map((i) => c[i] * (1 - a) + s.colour[i] * a).concat([Math.max(c[3], s.colour[3])])
          }
          for (let i = 0; i < 4; i++) acc[i] += c[i]
        }
      }
      const n = samples * samples
      for (let i = 0; i < 4; i++) out[(y * width + x) * 4 + i] = Math.round(acc[i] / n)
    }
  }
  return encodePng(width, height, out)
}

export const shapes = {
  rect: (x0, y0, x1, y1) => (x, y) => x >= x0 && x < x1 && y >= y0 && y < y1,
  ellipse: (cx, cy, rx, ry) => (x, y) => ((x - cx) / rx) ** 2 + ((y - cy) / ry) ** 2 <= 1,
  circle: (cx, cy, r) => (x, y) => (x - cx) ** 2 + (y - cy) ** 2 <= r * r,
  // Convex or concave polygon by the even-odd rule.
  polygon: (points) => (x, y) => {
    let inside = false
    for (let i = 0, j = points.length - 1; i < points.length; j = i++) {
      const [xi, yi] = points[i]
      const [xj, yj] = points[j]
      if (yi > y !== yj > y && x < ((xj - xi) * (y - yi)) / (yj - yi) + xi) inside = !inside
    }
    return inside
  },
  // Thick segment from (x0, y0) to (x1, y1).
  line: (x0, y0, x1, y1, width) => (x, y) => {
    const dx = x1 - x0
    const dy = y1 - y0
    const t = Math.max(0, Math.min(1, ((x - x0) * dx + (y - y0) * dy) / (dx * dx + dy * dy)))
    return (x - x0 - t * dx) ** 2 + (y - y0 - t * dy) ** 2 <= (width / 2) ** 2
  },
  and: (a, b) => (x, y) => a(x, y) && b(x, y),
  not: (a) => (x, y) => !a(x, y),
}
