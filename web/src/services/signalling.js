import { markRaw } from 'vue'
import { signalerSocketUrl } from '@/api/device.js'
import { stunServer } from '@/settings.js'
import { cloudId } from '@/utils/ids.js'

// Live video straight from the devices over WebRTC: one signalling socket per device, shared by
// its cameras; one peer connection per camera, which always makes the offer. Frames are JSON
// objects with one key, the message name. The devices store sets it up with callbacks: the camera
// entries (its state) come from `entryOf(cameraId)` and `entriesOf(deviceId)`, each opened socket
// goes to `onSocket(device, socket)` and each arriving stream to `onStream(camera, stream)`. A
// camera's peer connection and its queue of gathered candidates are kept on the camera's entry
// (`pc`, `iceCandidatesQueue`), where the camera controls find them.

const CONNECTING = 0
const OPEN = 1

// Base64 of text (UTF-8), and back; a text that is not Base64 throws.
export function toBase64(text) {
  let binary = ''
  for (const byte of new TextEncoder().encode(text)) binary += String.fromCharCode(byte)
  return btoa(binary)
}

export function fromBase64(encoded) {
  const binary = atob(encoded)
  return new TextDecoder().decode(Uint8Array.from(binary, (c) => c.charCodeAt(0)))
}

// Sends once the socket is open. A socket that closes first, or is already closed, never opens:
// the send fails instead of waiting for ever.
export function sendWhenOpen(socket, text) {
  if (!socket) return Promise.reject(new Error('the device has no signalling socket'))
  if (socket.readyState === OPEN) {
    socket.send(text)
    return Promise.resolve()
  }
  if (socket.readyState !== CONNECTING) return Promise.reject(new Error('the signalling socket is closed'))
  return new Promise((resolve, reject) => {
    const done = () => {
      socket.removeEventListener('open', opened)
      socket.removeEventListener('close', closed)
    }
    function opened() {
      done()
      try {
        socket.send(text)
        resolve()
      } catch (error) {
        reject(error)
      }
    }
    function closed() {
      done()
      reject(new Error('the signalling socket closed before it opened'))
    }
    socket.addEventListener('open', opened)
    socket.addEventListener('close', closed)
  })
}

function closeQuietly(pc) {
  try {
    pc?.close()
  } catch {
    // already closed
  }
}

const isLost = (state) => state === 'failed' || state === 'disconnected'

export function createSignalling({ links, entryOf, entriesOf, onSocket, onStream }) {
  // The connection made last for each camera. Only it may reach the camera's entry: one that an
  // overlapping reconnection has overtaken is closed instead, so it can never start a
  // reconnection of its own that would close its successor.
  const latest = new Map()

  function keepOnEntry(entry, { pc, iceCandidatesQueue }) {
    if (latest.get(cloudId(entry.data.id)) !== pc) {
      closeQuietly(pc)
      return
    }
    entry.pc = pc
    entry.iceCandidatesQueue = iceCandidatesQueue
  }

  async function initializePeerConnection(camera, socket) {
    const key = cloudId(camera.id)
    const pc = new RTCPeerConnection({ iceServers: [{ urls: [stunServer()] }] })
    const iceCandidatesQueue = markRaw([])
    latest.set(key, pc)

    // Gathered candidates wait here for the answer; the end of gathering (no candidate) is not one.
    pc.onicecandidate = (event) => {
      if (event.candidate) iceCandidatesQueue.push(event.candidate)
    }
    pc.ontrack = (event) => {
      const stream = event.streams?.[0]
      if (stream) onStream(camera, stream)
    }
    const watch = (label, state) => {
      console.log(`${label} ${camera.id}:`, state)
      if (!isLost(state) || latest.get(key) !== pc) return
      console.info('Попытка повторного соединения...')
      reconnectWebRTC(camera.id, socket).catch((error) => console.error(error))
    }
    pc.oniceconnectionstatechange = () => watch('Состояние ICE соединения для', pc.iceConnectionState)
    pc.onconnectionstatechange = () => watch('Состояние PC соединения для', pc.connectionState)

    try {
      pc.addTransceiver('video', { direction: 'sendrecv' })
      const offer = await pc.createOffer()
      await pc.setLocalDescription(offer)
      await sendWhenOpen(socket, JSON.stringify({ SignalOffer: { camera_id: key, sdp: toBase64(offer.sdp) } }))
    } catch (error) {
      // The offer never went out: nothing can answer this connection.
      closeQuietly(pc)
      if (latest.get(key) === pc) latest.delete(key)
      throw error
    }
    return { pc, iceCandidatesQueue }
  }

  // Replaces the camera's connection with a new one and a new offer on the given socket.
  async function reconnectWebRTC(cameraId, socket) {
    const entry = entryOf(cameraId)
    if (!entry) throw new Error(`no camera ${cameraId}`)
    if (!socket) throw new Error(`the device of camera ${cameraId} has no signalling socket`)
    closeQuietly(entry.pc)
    keepOnEntry(entry, await initializePeerConnection(entry.data, socket))
  }

  async function applyAnswer(answer, socket) {
    const entry = entryOf(answer?.camera_id)
    if (!entry) return
    // The connection and queue that made the offer, even if a newer offer replaces them meanwhile.
    const { pc, iceCandidatesQueue } = entry
    try {
      const description = { type: 'answer', sdp: fromBase64(answer.sdp) }
      if (!pc || !iceCandidatesQueue) return
      await pc.setRemoteDescription(description)
    } catch (error) {
      console.error('Не удалось декодировать answer_sdp:', error)
      return
    }
    for (const candidate of iceCandidatesQueue) {
      try {
        socket.send(JSON.stringify({ SignalIce: { peer_id: answer.peer_id, camera_id: '', candidate: toBase64(candidate.candidate) } }))
      } catch (error) {
        console.error('Ошибка при отправке кандидата:', error)
      }
    }
    if (entry.iceCandidatesQueue === iceCandidatesQueue) entry.iceCandidatesQueue = markRaw([])
  }

  async function addRemoteCandidate(ice) {
    const entry = entryOf(ice?.camera_id)
    if (!entry) return
    if (!ice.candidate || !entry.pc) {
      console.error('Недействительная структура ICE кандидата:', ice.candidate)
      return
    }
    try {
      await entry.pc.addIceCandidate({ candidate: fromBase64(ice.candidate), sdpMid: '', sdpMLineIndex: null })
    } catch {
      // a candidate that cannot be used is dropped
    }
  }

  function receive(text, socket) {
    let message
    try {
      message = JSON.parse(text)
    } catch {
      return
    }
    if (message === null || typeof message !== 'object') return
    if ('SignalAnswer' in message) applyAnswer(message.SignalAnswer, socket)
    if ('SignalIce' in message) addRemoteCandidate(message.SignalIce)
  }

  // Opens the device's signalling socket; every close reopens it 5000 ms later with the same
  // device record, for as long as the round lasts.
  function connectWebsocketForWebRTC(device, round = links.round) {
    if (!links.isCurrent(round)) return
    let socket
    try {
      socket = new WebSocket(signalerSocketUrl(device))
    } catch (error) {
      // An address that cannot be a WebSocket address never becomes one: not retried.
      console.error(`Ошибка WebSocket для устройства: ${device.id}`, error)
      return
    }
    onSocket(device, socket)
    const ownEntries = () => entriesOf(device.id)

    socket.onopen = () => {
      console.log(`WebSocket подключён для устройства: ${device.id}`)
      for (const entry of ownEntries()) {
        initializePeerConnection(entry.data, socket)
          .then((made) => keepOnEntry(entry, made))
          .catch((error) => console.error(error))
      }
    }
    socket.onmessage = (event) => {
      if (links.isCurrent(round)) receive(event.data, socket)
    }
    socket.onclose = (event) => {
      console.warn(`WebSocket закрыт для устройства: ${device.id}. Код: ${event.code}`)
      for (const entry of ownEntries()) closeQuietly(entry.pc)
      links.later(round, () => connectWebsocketForWebRTC(device, round))
    }
    socket.onerror = (event) => {
      console.error(`Ошибка WebSocket для устройства: ${device.id}`, event)
      socket.close()
    }
  }

  return { connectWebsocketForWebRTC, initializePeerConnection, reconnectWebRTC }
}
