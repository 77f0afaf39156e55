// Stand-in of one edge device on 127.0.0.1 (a free port): its HTTP endpoints with CORS and its two
// WebSockets, for tests of snapshots, camera controls, the archive, notifications and signalling.
// Tests start and stop it, and point a device record at it with fixtures.js:
//
//   const dev = await startDevice({ id: 'dev_1', cameras: ['cam_1'], records: [makeRecord({ fire: 0.9 })] })
//   const record = makeDevice({ id: 'dev_1', ...deviceAddress(dev) })   // ip, port, token
//   await dev.waitForSockets('notification', 1); dev.notify(makeRecord({ fire: 0.8 }))
//   await dev.stop()
//
// Options: `id`, `token` (the raw Authorization value it requires), `cameras` (ids it knows),
// `records` (NotificationRecords of its archive), `pageSize` (camera page size, default 10),
// `recognizer` ({ cameraId: boolean }).
// HTTP (all but /media/image/ need "Authorization: <token>", else 401; unknown camera 404):
//   PUT /cmd/camera/{id}/Ctrl/take-photo                 -> {id, camera_id, created_at}; the picture joins the archive
//   GET /api/camera/{id}/status                          -> {recognizer}
//   PUT /cmd/camera/{id}/Ctrl/restart | active_recognizer | deactive_recognizer -> {status: "ok"}
//   PUT /cmd/camera/{id}/PTZCtrl/{up|down|left|right|zoomin|zoomout|stop-ptz}  -> {status: "ok"}
//   GET /desktop/notification?from&to                    -> records with detection, created_at in [from, to]
//   GET /desktop/image_with_notifications?from&to        -> all records in [from, to]
//   GET /api/image_with_notifications?offset&camera_id   -> {items, page_count, next_page}
//   GET /media/image/{image id}                          -> a PNG (640 x 360), readable cross-origin
// WebSockets:
//   /api/subscribe_to_notification: `dev.notify(record)` sends the record as JSON to every open one.
//   /api/signaler: every text frame is parsed and kept in `dev.signals` as { socket, message };
//     `dev.onSignal = (message, reply, ws) => ...` answers (reply(obj) sends JSON on that socket;
//     webrtc-peer.js answers with real live video);
//     `dev.sendSignal(obj)` sends to every open signaller.
// Sockets: `dev.sockets.notification` / `dev.sockets.signaler` (open ones), `dev.connections`
// (how many of each were ever opened), `dev.waitForSockets(kind, n)` resolves once n are open,
// `dev.waitFor(() => condition)` polls a condition, `dev.closeSockets(kind, code)` closes from
// the device side. Requests, overrides: as in http-kit.js (`dev.requests`, `dev.override(...)`).
import { WebSocketServer } from 'ws'
import { send, startHttpServer } from './http-kit.js'
import { encodePng, hex } from '../../tools/png.js'

const moves = new Set(['up', 'down', 'left', 'right', 'zoomin', 'zoomout', 'stop-ptz'])

let pictureCache
function picture() {
  if (!pictureCache) {
    const w = 640
    const h = 360
    const px = Buffer.alloc(w * h * 4)
    const [r, g, b] = hex('#3B4B5E')
    for (let i = 0; i < w * h; i++) px.set([r + ((i % w) >> 3), g, b + ((i / w) >> 3), 255], i * 4)
    pictureCache = encodePng(w, h, px)
  }
  return pictureCache
}

export async function startDevice(options = {}) {
  const state = {
    id: options.id ?? 'dev_1',
    token: options.token ?? 'device-token-1',
    cameras: new Set(options.cameras ?? ['cam_1']),
    records: [...(options.records ?? [])],
    pageSize: options.pageSize ?? 10,
    recognizer: { ...(options.recognizer ?? {}) },
    ptz: [],
    photoSeq: 0,
  }

  const inRange = (rec, from, to) => {
    const t = Date.parse(rec.created_at)
    return (!from || t >= Date.parse(from)) && (!to || t <= Date.parse(to))
  }

  const kit = await startHttpServer((req, res, r) => {
    const media = /^\/media\/image\/(.+)$/.exec(r.path)
    if (r.method === 'GET' && media) {
      return send(res, 200, picture(), { 'Content-Type': 'image/png' })
    }
    if (req.headers.authorization !== state.token) return send(res, 401, { detail: 'Unauthorized' })

    const cam = /^\/(?:cmd|api)\/camera\/([^/]+)\//.exec(r.path)
    const cameraId = cam ? decodeURIComponent(cam[1]) : undefined
    if (cam && !state.cameras.has(cameraId)) return send(res, 404, { detail: 'Camera not found' })

    let m
    if (r.method === 'PUT' && (m = /^\/cmd\/camera\/[^/]+\/Ctrl\/([^/]+)$/.exec(r.path))) {
      const action = m[1]
      if (action === 'take-photo') {
        state.photoSeq += 1
        const shot = { id: `${state.id}_photo_${state.photoSeq}`, camera_id: cameraId, created_at: new Date().toISOString() }
        state.records.push({ id: shot.id, image_id: shot.id, camera_id: cameraId, created_at: shot.created_at, dtct: null })
        return send(res, 200, shot)
      }
      if (action === 'restart') return send(res, 200, { status: 'ok' })
      if (action === 'active_recognizer' || action === 'deactive_recognizer') {
        state.recognizer[cameraId] = action === 'active_recognizer'
        return send(res, 200, { status: 'ok' })
      }
      return send(res, 404, { detail: 'Unknown command' })
    }
    if (r.method === 'PUT' && (m = /^\/cmd\/camera\/[^/]+\/PTZCtrl\/([^/]+)$/.exec(r.path))) {
      if (!moves.has(m[1])) return send(res, 404, { detail: 'Unknown move' })
      state.ptz.push({ camera_id: cameraId, move: m[1] })
      return send(res, 200, { status: 'ok' })
    }
    if (r.method === 'GET' && /^\/api\/camera\/[^/]+\/status$/.test(r.path)) {
      return send(res, 200, { recognizer: !!state.recognizer[cameraId] })
    }
    if (r.method === 'GET' && (r.path === '/desktop/notification' || r.path === '/desktop/image_with_notifications')) {
      const onlyDetections = r.path === '/desktop/notification'
      const list = state.records.filter((rec) => inRange(rec, r.query.from, r.query.to) && (!onlyDetections || rec.dtct))
      return send(res, 200, list)
    }
    if (r.method === 'GET' && r.path === '/api/image_with_notifications') {
      const offset = Number.parseInt(r.query.offset ?? '0', 10) || 0
      const own = state.records.filter((rec) => rec.camera_id === r.query.camera_id)
      const pageCount = Math.ceil(own.length / state.pageSize)
      const items = own.slice(offset * state.pageSize, (offset + 1) * state.pageSize)
      return send(res, 200, { items, page_count: pageCount, next_page: offset + 1 })
    }
    return send(res, 404, { detail: 'Not Found' })
  })

  const sockets = { notification: new Set(), signaler: new Set() }
  const connections = { notification: 0, signaler: 0 }
  const signals = []
  const wss = new WebSocketServer({ noServer: true })
  const device = {
    ...kit,
    ip: '127.0.0.1',
    token: state.token,
    id: state.id,
    state,
    sockets,
    connections,
    signals,
    onSignal: null,
    notify(record) {
      const text = typeof record === 'string' ? record : JSON.stringify(record)
      for (const ws of sockets.notification) ws.send(text)
    },
    sendSignal(message) {
      for (const ws of sockets.signaler) ws.send(JSON.stringify(message))
    },
    closeSockets(kind = 'all', code = 1000) {
      for (const k of kind === 'all' ? ['notification', 'signaler'] : [kind]) for (const ws of sockets[k]) ws.close(code)
    },
    // Polls instead of timing: resolves once the condition holds.
    async waitFor(condition, { intervalMs = 20, attempts = 1000 } = {}) {
      for (let i = 0; i < attempts; i++) {
        if (condition()) return
        await new Promise((r) => setTimeout(r, intervalMs))
      }
      throw new Error('device stand-in: condition never held')
    },
    waitForSockets(kind, n) {
      return device.waitFor(() => sockets[kind].size >= n)
    },
    async stop() {
      for (const ws of wss.clients) ws.terminate()
      await new Promise((resolve) => wss.close(resolve))
      await kit.stop()
    },
  }

  kit.server.on('upgrade', (req, socket, head) => {
    const path = new URL(req.url, 'http://127.0.0.1').pathname
    const kind = { '/api/subscribe_to_notification': 'notification', '/api/signaler': 'signaler' }[path]
    if (!kind) {
      socket.destroy()
      return
    }
    wss.handleUpgrade(req, socket, head, (ws) => {
      sockets[kind].add(ws)
      connections[kind] += 1
      ws.on('close', () => sockets[kind].delete(ws))
      if (kind === 'signaler') {
        ws.on('message', (data, isBinary) => {
          if (isBinary) return
          let message
          try {
            message = JSON.parse(data.toString())
          } catch {
            return
          }
          signals.push({ socket: ws, message })
          device.onSignal?.(message, (reply) => ws.send(JSON.stringify(reply)), ws)
        })
      }
    })
  })

  return device
}
