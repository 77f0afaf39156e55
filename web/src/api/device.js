import { cloudId } from '@/utils/ids.js'

// Addresses of the edge devices. The UI talks to each device straight at the `ip` and `port` of
// its record: ws for the two sockets, http for the rest. Every id or value that goes into an
// address is percent-encoded, so a stored field or a record id can only ever name what it says
// (a "/" or "?" in it never reaches another path or query). Ids answered by the native side are
// taken back to the device's own form first.

// A bracketed IPv6 literal stays as it is; anything else is one host name or address.
function hostOf(ip) {
  const text = ip === undefined || ip === null ? '' : String(ip)
  return /^\[[0-9A-Fa-f:.]+\]$/.test(text) ? text : encodeURIComponent(text)
}

const encode = (value) => encodeURIComponent(value === undefined || value === null ? '' : String(value))

// A segment of "." or ".." is resolved away by every URL parser, and so is its percent-encoded
// spelling: such an id cannot be kept inside its own segment, so it is refused.
function segment(value) {
  const text = encode(value)
  if (text === '.' || text === '..') {
    throw new Error(`The id "${text}" cannot be sent to a device: "." and ".." are not allowed as an id in a device address`)
  }
  return text
}

// Tag for path templates: every interpolated value is encoded as one path segment, e.g.
// devicePath`/cmd/camera/${cameraId}/Ctrl/take-photo`; an id that cannot stay one segment throws.
export function devicePath(strings, ...values) {
  return strings.reduce((out, text, i) => out + text + (i < values.length ? segment(values[i]) : ''), '')
}

// A device address; `query` is a list of [key, value] pairs kept in their order. A missing device
// gives an address without a usable host, which simply fails to load.
export function deviceUrl(device, path, { scheme = 'http', port = device?.port, query } = {}) {
  const search = query?.length ? `?${query.map(([k, v]) => `${encode(k)}=${encode(v)}`).join('&')}` : ''
  return `${scheme}://${hostOf(device?.ip)}:${encode(port)}${path}${search}`
}

export const notificationSocketUrl = (device) => deviceUrl(device, '/api/subscribe_to_notification', { scheme: 'ws' })

export const signalerSocketUrl = (device) => deviceUrl(device, '/api/signaler', { scheme: 'ws' })

export const imageUrl = (device, imageId) => deviceUrl(device, devicePath`/media/image/${imageId}`)

// Camera commands name the camera as the device knows it. `action` is the fixed tail, such as
// "Ctrl/take-photo" or "PTZCtrl/up"; it is the caller's constant, never outside input.
export const cameraCommandUrl = (device, cameraId, action) =>
  deviceUrl(device, `${devicePath`/cmd/camera/${cloudId(cameraId)}`}/${action}`)

export const streamingUrl = (device, cameraId) =>
  deviceUrl(device, devicePath`/camera/streaming/${cloudId(cameraId)}`, { port: device?.streaming_port })

// The header that device requests carry: the stored token as it is, without a scheme word.
export const deviceHeaders = (device) => ({ Authorization: device?.token ?? '' })

export const cameraStatusUrl = (device, cameraId) => deviceUrl(device, devicePath`/api/camera/${cloudId(cameraId)}/status`)

// A device that does not answer within this time is given up on; nothing waits for it for ever.
export const DEVICE_TIMEOUT_MS = 5000

// fetch with a time-out: past `timeoutMs` the request is aborted and the promise rejects.
export async function deviceFetch(url, init = {}, timeoutMs = DEVICE_TIMEOUT_MS) {
  const abort = new AbortController()
  const timer = setTimeout(() => abort.abort(new Error(`the device gave no reply within ${timeoutMs} ms`)), timeoutMs)
  try {
    return await fetch(url, { ...init, signal: abort.signal })
  } finally {
    clearTimeout(timer)
  }
}
