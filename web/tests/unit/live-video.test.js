import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises } from '@vue/test-utils'
import { useDevicesStore } from '@/stores/devices.js'
import { useRoomsStore } from '@/stores/rooms.js'
import { useCamerasStore } from '@/stores/cameras.js'
import { fromBase64, toBase64 } from '@/services/signalling.js'
import { DEFAULT_STUN_SERVER } from '@/settings.js'
import { createUiContext } from '../stand-ins/ui-context.js'
import { installFakeAudio, installFakeSockets, uninstallFakeAudio, uninstallFakeSockets } from '../stand-ins/fake-socket.js'
import { installFakeRtc, uninstallFakeRtc } from '../stand-ins/fake-rtc.js'
import { makeCamera, makeDevice, makeRoom } from '../stand-ins/fixtures.js'

vi.mock('vue-toastification', async () => (await import('../stand-ins/fake-toast.js')).toastModule)

// The signalling state machine with a fake network: sockets driven from the device's side, peer
// connections from the browser's.
const seed = {
  rooms: [
    makeRoom({
      id: 'room_1',
      cameras: [
        makeCamera({ id: 'cam_1', room_id: 'room_1', device_id: 'dev_1' }),
        makeCamera({ id: 'cam_2', room_id: 'room_1', device_id: 'dev_1' }),
      ],
    }),
    makeRoom({ id: 'room_2', cameras: [makeCamera({ id: 'cam_3', room_id: 'room_2', device_id: 'dev~2' })] }),
  ],
  devices: [makeDevice({ id: 'dev_1', ip: '192.0.2.1', port: 8081 }), makeDevice({ id: 'dev~2', ip: '192.0.2.2', port: 8082 })],
}
const CANDIDATE = 'candidate:1 1 udp 2122260223 192.0.2.9 50000 typ host'
const LATE = 'candidate:2 1 udp 1686052607 198.51.100.4 50001 typ srflx'

let ui
let sockets
let rtc
let logs
beforeEach(() => {
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] })
  sockets = installFakeSockets()
  installFakeAudio()
  rtc = installFakeRtc()
  logs = []
  for (const level of ['log', 'info', 'warn', 'error']) {
    vi.spyOn(console, level).mockImplementation((...args) => logs.push([level, ...args]))
  }
  ui = createUiContext({ seed, lang: 'en' })
})
afterEach(() => {
  ui.dispose()
  uninstallFakeSockets()
  uninstallFakeAudio()
  uninstallFakeRtc()
  document.body.innerHTML = ''
  vi.useRealTimers()
  vi.restoreAllMocks()
})

const signalling = () => sockets.all.filter((ws) => ws.url.endsWith('/api/signaler'))
const socketOf = (deviceId) => useDevicesStore().websocketsWebRTC[deviceId]
const entry = (id) => useCamerasStore().cameras.find((e) => e.data.id === id)
const frames = (ws) => ws.sent.map((text) => JSON.parse(text))
const offersOn = (ws) => frames(ws).filter((f) => f.SignalOffer).map((f) => f.SignalOffer.camera_id)
const iceOn = (ws) => frames(ws).filter((f) => f.SignalIce).map((f) => f.SignalIce)
const logged = (level, text) => logs.filter((l) => l[0] === level && (text === undefined || String(l[1]).startsWith(text)))
const answer = (ws, cameraId, { peer = 7, sdp = toBase64(`v=0 answer for ${cameraId}`) } = {}) =>
  ws.receive(JSON.stringify({ SignalAnswer: { peer_id: peer, camera_id: cameraId, sdp } }))
const remoteIce = (ws, cameraId, candidate) => ws.receive(JSON.stringify({ SignalIce: { camera_id: cameraId, candidate } }))

async function loaded({ open = true } = {}) {
  await useDevicesStore().initDevices()
  await useRoomsStore().init()
  await useCamerasStore().init()
  if (open) signalling().forEach((ws) => ws.open())
  await flushPromises()
  return useDevicesStore()
}

describe('signalling socket per device', () => {
  it('opens one socket per device once the entries exist and offers video for each of its cameras', async () => {
    const devices = await loaded()
    expect(signalling().map((ws) => ws.url)).toEqual(['ws://192.0.2.1:8081/api/signaler', 'ws://192.0.2.2:8082/api/signaler'])
    expect(Object.keys(devices.websocketsWebRTC)).toEqual(['dev_1', 'dev~2'])
    expect(socketOf('dev_1')).toBe(signalling()[0])
    expect(logged('log', 'WebSocket').map((l) => l[1])).toEqual(['WebSocket подключён для устройства: dev_1', 'WebSocket подключён для устройства: \u27E8dev~2\u27E9'])

    expect(rtc.all).toHaveLength(3)
    for (const pc of rtc.all) {
      expect(pc.config).toEqual({ iceServers: [{ urls: [DEFAULT_STUN_SERVER] }] })
      expect(pc.transceivers).toEqual([{ kind: 'video', direction: 'sendrecv' }])
      expect(pc.calls.slice(0, 3)).toEqual(['addTransceiver', 'createOffer', 'setLocalDescription'])
      expect(pc.offerOptions).toBeUndefined()
    }
    // Each offer names its camera, with the SDP of that connection's offer in Base64.
    expect(offersOn(signalling()[0])).toEqual(['cam_1', 'cam_2'])
    expect(offersOn(signalling()[1])).toEqual(['cam_3'])
    const offer = frames(signalling()[0])[0].SignalOffer
    expect(Object.keys(offer)).toEqual(['camera_id', 'sdp'])
    expect(fromBase64(offer.sdp)).toBe(rtc.all[0].localDescription.sdp)
    expect(entry('cam_1').pc).toBe(rtc.all[0])
    expect(entry('cam_3').pc).toBe(rtc.all[2])
    expect(entry('cam_1').iceCandidatesQueue).toEqual([])
  })

  it('keeps the entry unchanged until the offer has gone out', async () => {
    await loaded({ open: false })
    rtc.hold = true
    signalling()[0].open()
    await flushPromises()
    expect(rtc.all).toHaveLength(2)
    expect(entry('cam_1').pc).toBeUndefined()
    rtc.release()
    await flushPromises()
    expect(entry('cam_1').pc).toBe(rtc.all[0])
  })

  it('reopens 5000 ms after every close, under the same device id, and closes the device\u2019s connections', async () => {
    const devices = await loaded()
    const first = socketOf('dev_1')
    first.drop(1006)
    expect(logged('warn').map((l) => l[1])).toEqual(['WebSocket закрыт для устройства: dev_1. Код: 1006'])
    expect([rtc.all[0].closed, rtc.all[1].closed, rtc.all[2].closed]).toEqual([true, true, false])
    expect(entry('cam_1').pc).toBe(rtc.all[0])
    vi.advanceTimersByTime(4999)
    expect(signalling()).toHaveLength(2)
    vi.advanceTimersByTime(1)
    expect(signalling()).toHaveLength(3)
    expect(devices.websocketsWebRTC.dev_1).toBe(signalling()[2])
    expect(signalling()[2].url).toBe('ws://192.0.2.1:8081/api/signaler')
    // The earlier socket is not closed by the replacement.
    expect(first.closeCalls).toBe(0)
    signalling()[2].open()
    await flushPromises()
    expect(offersOn(signalling()[2])).toEqual(['cam_1', 'cam_2'])
    expect(entry('cam_1').pc).toBe(rtc.all[3])
    // Again and again, without growing delay.
    signalling()[2].drop(1001)
    vi.advanceTimersByTime(5000)
    expect(signalling()).toHaveLength(4)
  })

  it('logs a socket error and closes the socket, which reopens once', async () => {
    await loaded({ open: false })
    const ws = socketOf('dev_1')
    ws.fail()
    expect(logged('error', 'Ошибка WebSocket для устройства: dev_1')).toHaveLength(1)
    expect(ws.closeCalls).toBe(1)
    await flushPromises()
    expect(logged('warn')).toHaveLength(1)
    vi.advanceTimersByTime(5000)
    expect(signalling()).toHaveLength(3)
  })

  it('stops reopening once the devices\u2019 links are closed at sign-out', async () => {
    const devices = await loaded()
    socketOf('dev_1').drop(1006)
    devices.closeConnections()
    await flushPromises()
    vi.advanceTimersByTime(60000)
    expect(signalling()).toHaveLength(2)
    expect(Object.keys(devices.websocketsWebRTC)).toEqual([])
  })
})

describe('answers and candidates', () => {
  it('sends the candidates gathered before the answer right after it, then none', async () => {
    await loaded()
    const ws = socketOf('dev_1')
    const pc = rtc.all[0]
    pc.gather(CANDIDATE)
    pc.gather(LATE)
    pc.gather(null)
    expect(iceOn(ws)).toEqual([])
    answer(ws, 'cam_1', { peer: 'peer-a' })
    await flushPromises()
    expect(pc.remoteDescription).toEqual({ type: 'answer', sdp: 'v=0 answer for cam_1' })
    expect(iceOn(ws)).toEqual([
      { peer_id: 'peer-a', camera_id: '', candidate: toBase64(CANDIDATE) },
      { peer_id: 'peer-a', camera_id: '', candidate: toBase64(LATE) },
    ])
    expect(entry('cam_1').iceCandidatesQueue).toEqual([])
    // A candidate gathered after the answer is never sent, and the other camera sent nothing.
    pc.gather('candidate:3 1 udp 1 192.0.2.9 50002 typ host')
    answer(ws, 'cam_1', { peer: 'peer-a' })
    await flushPromises()
    expect(iceOn(ws)).toHaveLength(2)
    expect(rtc.all[1].remoteDescription).toBeNull()
  })

  it('gives each answer to its own camera, in whatever order they come', async () => {
    await loaded()
    const ws = socketOf('dev_1')
    rtc.all[0].gather(CANDIDATE)
    rtc.all[1].gather(LATE)
    answer(ws, 'cam_2', { peer: 2 })
    answer(ws, 'cam_1', { peer: 1 })
    await flushPromises()
    expect(fromBase64(toBase64(rtc.all[1].remoteDescription.sdp))).toBe('v=0 answer for cam_2')
    expect(rtc.all[0].remoteDescription.sdp).toBe('v=0 answer for cam_1')
    expect(iceOn(ws)).toEqual([
      { peer_id: 2, camera_id: '', candidate: toBase64(LATE) },
      { peer_id: 1, camera_id: '', candidate: toBase64(CANDIDATE) },
    ])
  })

  it.each([
    ['an sdp that is not Base64', { sdp: '%%%not base64%%%' }, false],
    ['an answer that the connection refuses', {}, true],
  ])('logs %s, sends no candidate and keeps the queue', async (_, fields, refuse) => {
    await loaded()
    const ws = socketOf('dev_1')
    rtc.failRemote = () => refuse
    rtc.all[0].gather(CANDIDATE)
    answer(ws, 'cam_1', fields)
    await flushPromises()
    expect(logged('error', 'Не удалось декодировать answer_sdp:')).toHaveLength(1)
    expect(iceOn(ws)).toEqual([])
    expect(entry('cam_1').iceCandidatesQueue.map((c) => c.candidate)).toEqual([CANDIDATE])
  })

  it('keeps sending the other candidates when one send throws', async () => {
    await loaded()
    const ws = socketOf('dev_1')
    rtc.all[0].gather(CANDIDATE)
    rtc.all[0].gather(LATE)
    const send = ws.send.bind(ws)
    let first = true
    ws.send = (text) => {
      if (first && text.includes('SignalIce')) {
        first = false
        throw new Error('send failed')
      }
      send(text)
    }
    answer(ws, 'cam_1')
    await flushPromises()
    expect(logged('error', 'Ошибка при отправке кандидата:')).toHaveLength(1)
    expect(iceOn(ws).map((c) => c.candidate)).toEqual([toBase64(LATE)])
  })

  it('ignores answers and candidates for unknown cameras, and frames that are not JSON', async () => {
    await loaded()
    const ws = socketOf('dev_1')
    answer(ws, 'cam_9')
    remoteIce(ws, 'cam_9', toBase64(CANDIDATE))
    ws.receive('not json')
    ws.receive('null')
    await flushPromises()
    expect(rtc.all.every((pc) => pc.remoteDescription === null && pc.remoteCandidates.length === 0)).toBe(true)
    expect(logged('error')).toEqual([])
  })

  it('adds the device\u2019s candidates to the camera\u2019s connection, without media-section id or index', async () => {
    await loaded()
    const ws = socketOf('dev~2')
    remoteIce(ws, 'cam_3', toBase64(CANDIDATE))
    await flushPromises()
    expect(rtc.all[2].remoteCandidates).toEqual([{ candidate: CANDIDATE, sdpMid: '', sdpMLineIndex: null }])
    // A refused candidate is dropped without a word; an empty one is reported.
    rtc.failCandidate = () => true
    remoteIce(ws, 'cam_3', toBase64(LATE))
    remoteIce(ws, 'cam_3', '')
    await flushPromises()
    expect(logged('error').map((l) => l.slice(1))).toEqual([['Недействительная структура ICE кандидата:', '']])
  })

  it('handles an answer and a candidate in one frame, the answer first', async () => {
    await loaded()
    const ws = socketOf('dev_1')
    ws.receive(JSON.stringify({ SignalIce: { camera_id: 'cam_1', candidate: toBase64(CANDIDATE) }, SignalAnswer: { peer_id: 1, camera_id: 'cam_1', sdp: toBase64('v=0') } }))
    await flushPromises()
    expect(rtc.all[0].calls.filter((c) => c === 'setRemoteDescription' || c === 'addIceCandidate')).toEqual(['setRemoteDescription', 'addIceCandidate'])
  })
})

describe('tracks and reconnections', () => {
  it('stores the first stream of a track in the entry and shows it in the camera\u2019s element when there is one', async () => {
    await loaded()
    const stream = new MediaStream()
    rtc.all[1].track(stream)
    expect(entry('cam_2').mediaStream).toBe(stream)
    const video = document.createElement('video')
    video.id = 'cam_1'
    document.body.append(video)
    const other = new MediaStream()
    rtc.all[0].track(other)
    expect(entry('cam_1').mediaStream).toBe(other)
    expect(video.srcObject).toBe(other)
    // A later tile shows the stored stream without a new offer.
    const late = document.createElement('video')
    late.id = 'cam_2'
    document.body.append(late)
    await useCamerasStore().reconnectionCameraById('cam_2')
    expect(late.srcObject).toBe(stream)
    expect(offersOn(socketOf('dev_1'))).toEqual(['cam_1', 'cam_2'])
  })

  it.each([
    ['ICE', 'disconnected', (pc) => pc.setIceState('disconnected')],
    ['ICE', 'failed', (pc) => pc.setIceState('failed')],
    ['PC', 'failed', (pc) => pc.setConnectionState('failed')],
    ['PC', 'disconnected', (pc) => pc.setConnectionState('disconnected')],
  ])('replaces a connection whose %s state turns %s, with a new offer for that camera only', async (kind, state, turn) => {
    await loaded()
    const ws = socketOf('dev_1')
    const old = rtc.all[1]
    turn(old)
    expect(logged('log').at(-1)).toEqual(['log', `Состояние ${kind} соединения для cam_2:`, state])
    expect(logged('info').map((l) => l[1])).toEqual(['Попытка повторного соединения...'])
    expect(old.closed).toBe(true)
    await flushPromises()
    expect(offersOn(ws)).toEqual(['cam_1', 'cam_2', 'cam_2'])
    expect(entry('cam_2').pc).toBe(rtc.all[3])
    expect(rtc.all[0].closed).toBe(false)
  })

  it('reconnects once when both states fail, and not at all for other states', async () => {
    await loaded()
    const pc = rtc.all[0]
    pc.setIceState('checking')
    pc.setIceState('connected')
    pc.setConnectionState('connected')
    expect(logged('info')).toEqual([])
    pc.setIceState('failed')
    // The closed connection now reports "closed".
    pc.onconnectionstatechange({})
    await flushPromises()
    expect(rtc.all).toHaveLength(4)
    expect(logged('info')).toHaveLength(1)
  })

  it('restarts a camera on the device\u2019s socket, and fails without one or on a socket that is closed', async () => {
    const devices = await loaded()
    await devices.reconnectWebRTC('cam_3', socketOf('dev~2'))
    expect(offersOn(socketOf('dev~2'))).toEqual(['cam_3', 'cam_3'])
    expect(rtc.all[2].closed).toBe(true)
    expect(entry('cam_3').pc).toBe(rtc.all[3])

    await expect(devices.reconnectWebRTC('cam_3', undefined)).rejects.toThrow('no signalling socket')
    expect(entry('cam_3').pc.closed).toBe(false)
    const ws = socketOf('dev~2')
    ws.drop(1006)
    await expect(devices.reconnectWebRTC('cam_3', ws)).rejects.toThrow('closed')
    expect(rtc.all.at(-1).closed).toBe(true)
  })

  it('lets an offer wait for a connecting socket, and fails it when that socket closes first', async () => {
    const devices = await loaded()
    socketOf('dev_1').drop(1006)
    vi.advanceTimersByTime(5000)
    const next = socketOf('dev_1')
    const restart = devices.reconnectWebRTC('cam_1', next)
    await flushPromises()
    expect(next.sent).toEqual([])
    next.open()
    await restart
    expect(offersOn(next)[0]).toBe('cam_1')

    next.drop(1006)
    vi.advanceTimersByTime(5000)
    const third = socketOf('dev_1')
    const waiting = devices.reconnectWebRTC('cam_1', third)
    await flushPromises()
    third.drop(1006)
    await expect(waiting).rejects.toThrow('closed before it opened')
    expect(rtc.all.at(-1).closed).toBe(true)
  })

  it('closes a connection overtaken by a newer one for the same camera, so it never reaches the entry', async () => {
    const devices = await loaded()
    const ws = socketOf('dev_1')
    rtc.hold = true
    const first = devices.reconnectWebRTC('cam_1', ws)
    const second = devices.reconnectWebRTC('cam_1', ws)
    rtc.release()
    await Promise.all([first, second])
    const [older, newer] = rtc.all.slice(-2)
    expect(entry('cam_1').pc).toBe(newer)
    expect(older.closed).toBe(true)
    older.setIceState('failed')
    await flushPromises()
    expect(newer.closed).toBe(false)
  })

  it('offers with the STUN server given in the settings', async () => {
    window.__TOLVANE_SETTINGS__ = { stunServer: 'stun:192.0.2.50:3478' }
    try {
      await loaded()
      expect(rtc.all[0].config).toEqual({ iceServers: [{ urls: ['stun:192.0.2.50:3478'] }] })
    } finally {
      delete window.__TOLVANE_SETTINGS__
    }
  })
})
