import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises } from '@vue/test-utils'
import { useDevicesStore } from '@/stores/devices.js'
import { useRoomsStore } from '@/stores/rooms.js'
import { useCamerasStore } from '@/stores/cameras.js'
import { useDetectionStore } from '@/stores/detection.js'
import { createUiContext } from '../stand-ins/ui-context.js'
import { installFakeAudio, installFakeSockets, uninstallFakeAudio, uninstallFakeSockets } from '../stand-ins/fake-socket.js'
import { toasts } from '../stand-ins/fake-toast.js'
import { installFakeRtc, uninstallFakeRtc } from '../stand-ins/fake-rtc.js'
import { makeCamera, makeDevice, makeRecord, makeRoom } from '../stand-ins/fixtures.js'

vi.mock('vue-toastification', async () => (await import('../stand-ins/fake-toast.js')).toastModule)

const seed = {
  rooms: [
    makeRoom({ id: 'room_1', name: 'Hall', cameras: [makeCamera({ id: 'cam_1', name: 'Gate 1', room_id: 'room_1', device_id: 'dev_1' })] }),
    makeRoom({ id: 'room_2', name: 'Store', cameras: [makeCamera({ id: 'cam_2', name: 'Yard', room_id: 'room_2', device_id: 'dev 2' })] }),
  ],
  devices: [
    makeDevice({ id: 'dev_1', ip: '192.0.2.1', port: 8081 }),
    makeDevice({ id: 'dev 2', ip: '192.0.2.2', port: 8082 }),
  ],
}

let ui
let sockets
let sounds
let logs
beforeEach(async () => {
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] })
  toasts.reset()
  sockets = installFakeSockets()
  sounds = installFakeAudio()
  installFakeRtc()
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
  vi.useRealTimers()
  vi.restoreAllMocks()
})

async function loaded() {
  await useDevicesStore().initDevices()
  await useRoomsStore().init()
  await useCamerasStore().init()
  sockets.all.forEach((ws) => ws.open())
  return { devices: useDevicesStore(), detection: useDetectionStore(), alarm: sounds.all[0] }
}

// The signalling sockets of the same devices are live video's; these tests watch the others.
const noteSockets = () => sockets.all.filter((ws) => ws.url.endsWith('/api/subscribe_to_notification'))
const socketOf = (deviceId) => useDevicesStore().websocketsNotification[deviceId]
const detect = (cameraId, deviceId = 'dev_1') => socketOf(deviceId).receive(JSON.stringify(makeRecord({ camera_id: cameraId, fire: 0.8 })))
const closeOldest = () => toasts.close(toasts.open()[0])
const logged = (level) => logs.filter((l) => l[0] === level).map((l) => l.slice(1))

describe('notification sockets', () => {
  it('opens one per device in list order, under the device id, sending nothing', async () => {
    await loaded()
    const devices = useDevicesStore()
    expect(noteSockets().map((ws) => [ws.url, ws.protocols])).toEqual([
      ['ws://192.0.2.2:8082/api/subscribe_to_notification', undefined],
      ['ws://192.0.2.1:8081/api/subscribe_to_notification', undefined],
    ])
    expect(Object.keys(devices.websocketsNotification)).toEqual(['dev 2', 'dev_1'])
    expect(devices.websocketsNotification['dev 2']).toBe(noteSockets()[0])
    expect(logged('log').filter((l) => l[0] === 'Соединение установлено')).toHaveLength(2)
    expect(noteSockets().flatMap((ws) => ws.sent)).toEqual([])
  })

  it('reopens 5000 ms after the device closes it, with the same device record, again and again', async () => {
    await loaded()
    const first = socketOf('dev_1')
    first.drop(1006)
    expect(logged('log').at(-1)).toEqual(['Соединение закрыто, код: ', 1006])
    vi.advanceTimersByTime(4999)
    expect(noteSockets()).toHaveLength(2)
    vi.advanceTimersByTime(1)
    expect(noteSockets()).toHaveLength(3)
    const second = socketOf('dev_1')
    expect(second).not.toBe(first)
    expect(second.url).toBe(first.url)
    // Unreachable: it closes again at once, and is tried again.
    second.drop(1006)
    vi.advanceTimersByTime(5000)
    expect(noteSockets()).toHaveLength(4)
    expect(socketOf('dev_1').url).toBe(first.url)
  })

  it('logs a socket error and closes the socket, which reopens once', async () => {
    await loaded()
    const ws = socketOf('dev_1')
    ws.fail()
    expect(logged('error')).toEqual([['Ошибка вебсокета: ', expect.objectContaining({ type: 'error' })]])
    expect(ws.closeCalls).toBe(1)
    await flushPromises()
    expect(logged('log').at(-1)).toEqual(['Соединение закрыто, код: ', 1005])
    vi.advanceTimersByTime(5000)
    expect(noteSockets()).toHaveLength(3)
    vi.advanceTimersByTime(20000)
    expect(noteSockets()).toHaveLength(3)
  })

  it('does not retry an address that can never be a socket address, and opens the others', async () => {
    ui.bridge.tables.device[0] = { ...ui.bridge.tables.device[0], ip: 'evil.example/x' }
    await useDevicesStore().initDevices()
    expect(noteSockets().map((ws) => ws.url)).toEqual(['ws://192.0.2.2:8082/api/subscribe_to_notification'])
    expect(logged('error')).toEqual([['Ошибка вебсокета: ', expect.any(SyntaxError)]])
    vi.advanceTimersByTime(60000)
    expect(noteSockets()).toHaveLength(1)
  })

  it.each([
    ['text that is not JSON', 'fire!'],
    ['JSON that is no record', '42'],
    ['null', 'null'],
    ['a list', '[1, 2]'],
  ])('drops %s, keeping the socket open', async (_, text) => {
    const { detection, alarm } = await loaded()
    socketOf('dev_1').receive(text)
    expect(toasts.all).toEqual([])
    expect(detection.notificationsData).toEqual([])
    expect(detection.isDetected).toBe(false)
    expect(alarm.calls).toEqual([])
    expect(socketOf('dev_1').closeCalls).toBe(0)
  })
})

describe('a detection', () => {
  it('raises a sticky red toast naming room and camera, in the language in use', async () => {
    await loaded()
    detect('cam_1')
    ui.i18n.global.locale.value = 'ru'
    detect('cam_2', 'dev 2')
    expect(toasts.open().map((t) => [t.kind, t.content, t.options.timeout, typeof t.options.onClose])).toEqual([
      ['error', 'Room: Hall\nCamera: Gate 1', false, 'function'],
      ['error', 'Комната: Store\nКамера: Yard', false, 'function'],
    ])
  })

  it('heads the list with the record and marks its camera and room', async () => {
    const { detection } = await loaded()
    const first = makeRecord({ camera_id: 'cam_1', fire: 0.5 })
    const second = makeRecord({ camera_id: 'cam_2', smoke: 0.5 })
    socketOf('dev_1').receive(JSON.stringify(first))
    socketOf('dev 2').receive(JSON.stringify(second))
    expect(detection.notificationsData).toEqual([second, first])
    expect({ ...detection.detectionCamerasId }).toEqual({ cam_1: true, cam_2: true })
    expect({ ...detection.detectionRoomsId }).toEqual({ room_1: true, room_2: true })
  })

  it('for a camera that is not loaded still raises the alarm, with empty names and the room ""', async () => {
    const { detection, alarm } = await loaded()
    detect('cam_9')
    expect(toasts.open().map((t) => t.content)).toEqual(['Room: \nCamera: '])
    expect(detection.isDetected).toBe(true)
    expect({ ...detection.detectionCamerasId }).toEqual({ cam_9: true })
    expect({ ...detection.detectionRoomsId }).toEqual({ '': true })
    expect(alarm.paused).toBe(false)
  })

  it('still shows the toast and the marks when the web view refuses to play', async () => {
    const { detection, alarm } = await loaded()
    alarm.refuse = true
    detect('cam_1')
    await flushPromises()
    expect(toasts.open()).toHaveLength(1)
    expect(detection.lastToastIndex).toBe(1)
    expect(alarm.paused).toBe(true)
  })

  it('plays the alarm sound from the embedded file, starting it again whenever it ends', async () => {
    const { alarm } = await loaded()
    expect(sounds.all).toHaveLength(1)
    expect(alarm.src).toBe('/alarm-beeps.mp3')
    detect('cam_1')
    alarm.end()
    expect(alarm.calls).toEqual(['play', 'play'])
    expect(alarm.paused).toBe(false)
  })
})

describe('alarm state', () => {
  it('follows the detections and the closed toasts', async () => {
    const { devices, detection, alarm } = await loaded()
    const state = () => ({
      toasts: toasts.open().length,
      sound: alarm.paused ? 'paused' : 'playing',
      banner: detection.isDetected,
      open: detection.lastToastIndex,
      cameras: Object.keys(detection.detectionCamerasId),
      rooms: Object.keys(detection.detectionRoomsId),
      list: detection.notificationsData.length,
    })
    const both = { cameras: ['cam_1', 'cam_2'], rooms: ['room_1', 'room_2'] }
    const steps = [
      ['a detection', () => detect('cam_1'), { toasts: 1, sound: 'playing', banner: true, open: 1, cameras: ['cam_1'], rooms: ['room_1'], list: 1 }],
      ['a second detection', () => detect('cam_2', 'dev 2'), { toasts: 2, sound: 'playing', banner: true, open: 2, ...both, list: 2 }],
      ['the first toast closed', closeOldest, { toasts: 1, sound: 'paused', banner: true, open: 1, ...both, list: 2 }],
      ['a third detection', () => detect('cam_1'), { toasts: 2, sound: 'playing', banner: true, open: 2, ...both, list: 3 }],
      ['"Hide"', () => devices.hideDetections(), { toasts: 2, sound: 'paused', banner: false, open: 2, ...both, list: 0 }],
      ['a toast closed', closeOldest, { toasts: 1, sound: 'paused', banner: false, open: 1, ...both, list: 0 }],
      ['the last toast closed', closeOldest, { toasts: 0, sound: 'paused', banner: false, open: 0, cameras: [], rooms: [], list: 0 }],
      ['a detection after all', () => detect('cam_2', 'dev 2'), { toasts: 1, sound: 'playing', banner: true, open: 1, cameras: ['cam_2'], rooms: ['room_2'], list: 1 }],
    ]
    for (const [name, act, expected] of steps) {
      act()
      expect(state(), name).toEqual(expected)
    }
    // Every close and "Hide" paused the sound, and each new detection went on from where it stopped.
    expect(alarm.calls).toEqual(['play', 'play', 'pause', 'play', 'pause', 'pause', 'pause', 'play'])
  })

  it('resumes the sound from where a close paused it', async () => {
    const { alarm } = await loaded()
    detect('cam_1')
    detect('cam_1')
    alarm.currentTime = 2.5
    closeOldest()
    detect('cam_1')
    expect(alarm.paused).toBe(false)
    expect(alarm.currentTime).toBe(2.5)
  })

  it('"Hide" leaves the toasts, the marks and the count; reset clears the banner, the list and the camera marks', async () => {
    const { detection } = await loaded()
    detect('cam_1')
    const list = detection.notificationsData
    detection.clearNotifications()
    expect(detection.notificationsData).not.toBe(list)
    expect(detection.lastToastIndex).toBe(1)
    detect('cam_2', 'dev 2')
    const kept = detection.notificationsData
    detection.$reset()
    expect(detection.notificationsData).toBe(kept)
    expect(kept).toEqual([])
    expect(detection.isDetected).toBe(false)
    expect({ ...detection.detectionCamerasId }).toEqual({})
    expect({ ...detection.detectionRoomsId }).toEqual({ room_1: true, room_2: true })
  })

  it.each([
    ['no record', null, '0.00', '0.00'],
    ['a record without detection data', { dtct: null }, '0.00', '0.00'],
    ['fire and smoke', { dtct: { items: [{ class: { class_type: 'Fire', confidence: 0.4 } }, { class: { class_type: 'Smoke', confidence: 0.25 } }, { class: { class_type: 'Fire', confidence: 0.9 } }] } }, '90.00', '25.00'],
  ])('gives the fire and smoke figures of %s', async (_, record, fire, smoke) => {
    const { detection } = await loaded()
    detection.notificationData = record
    expect([detection.getFirePercent, detection.getSmokePercent]).toEqual([fire, smoke])
  })
})

describe('closing every device link', () => {
  it('closes the sockets, stops their reopening, drops pending reopenings and silences the alarm', async () => {
    const { devices, detection, alarm } = await loaded()
    detect('cam_1')
    // dev_1's socket was dropped just before: its reopening is pending.
    const dropped = socketOf('dev_1')
    dropped.drop(1006)
    const open = socketOf('dev 2')
    devices.closeConnections()
    expect(open.closeCalls).toBe(1)
    expect(alarm.paused).toBe(true)
    expect(Object.keys(devices.websocketsNotification)).toEqual([])
    await flushPromises()
    vi.advanceTimersByTime(60000)
    expect(noteSockets()).toHaveLength(2)
    // A late message on an old socket raises nothing.
    open.readyState = 1
    open.receive(JSON.stringify(makeRecord({ camera_id: 'cam_2' })))
    expect(toasts.open()).toHaveLength(1)
    expect(detection.lastToastIndex).toBe(1)
    // The next layout opens one socket per device again, and those reopen as before.
    await devices.initDevices()
    expect(noteSockets()).toHaveLength(4)
    socketOf('dev_1').drop(1006)
    vi.advanceTimersByTime(5000)
    expect(noteSockets()).toHaveLength(5)
  })
})
