// Gives a device stand-in (device-server.js) real live video: its signalling socket is answered by
// webrtc-peer.py, a WebRTC stack (Debian's python3-aiortc) that sends a synthetic video track over
// the machine's own network. One peer process per device stand-in:
//
//   const dev = await startDevice({ id: 'dev_1', cameras: ['cam_1'] })
//   const peer = await attachWebRtcPeer(dev)   // answers every SignalOffer from now on
//   peer.stderr                                 // what the peer wrote about failures
//   await peer.stop()                           // before dev.stop()
//
// Python is Debian's own (/usr/bin/python3, or $TOLVANE_PYTHON), where the package lives.
import { spawn } from 'node:child_process'
import { createInterface } from 'node:readline'
import { fileURLToPath } from 'node:url'

const script = fileURLToPath(new URL('./webrtc-peer.py', import.meta.url))

export async function attachWebRtcPeer(device, { python = process.env.TOLVANE_PYTHON ?? '/usr/bin/python3' } = {}) {
  const child = spawn(python, [script], { stdio: ['pipe', 'pipe', 'pipe'] })
  const sockets = new Map()
  const ids = new WeakMap()
  let nextId = 0
  const peer = { stderr: '' }
  child.stderr.on('data', (chunk) => {
    peer.stderr += chunk
  })

  const ready = new Promise((resolve, reject) => {
    child.once('error', reject)
    child.once('exit', (code) => reject(new Error(`webrtc peer ended with ${code}: ${peer.stderr}`)))
    createInterface({ input: child.stdout }).on('line', (line) => {
      let reply
      try {
        reply = JSON.parse(line)
      } catch {
        return
      }
      if (reply.ready) resolve()
      const ws = sockets.get(reply.socket)
      if (reply.message && ws?.readyState === 1) ws.send(JSON.stringify(reply.message))
    })
  })

  const idOf = (ws) => {
    if (!ids.has(ws)) {
      const id = ++nextId
      ids.set(ws, id)
      sockets.set(id, ws)
      ws.on('close', () => {
        sockets.delete(id)
        if (child.exitCode === null) child.stdin.write(`${JSON.stringify({ socket: id, closed: true })}\n`)
      })
    }
    return ids.get(ws)
  }

  const previous = device.onSignal
  device.onSignal = (message, reply, ws) => {
    previous?.(message, reply, ws)
    if (ws && child.exitCode === null) child.stdin.write(`${JSON.stringify({ socket: idOf(ws), message })}\n`)
  }

  await ready
  peer.stop = async () => {
    device.onSignal = previous
    if (child.exitCode !== null) return
    const ended = new Promise((resolve) => child.once('exit', resolve))
    child.stdin.end()
    const timer = setTimeout(() => child.kill('SIGKILL'), 3000)
    await ended
    clearTimeout(timer)
  }
  return peer
}
