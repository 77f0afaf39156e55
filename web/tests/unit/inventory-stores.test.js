import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises } from '@vue/test-utils'
import { useRoomsStore } from '@/stores/rooms.js'
import { useDevicesStore } from '@/stores/devices.js'
import { useCamerasStore } from '@/stores/cameras.js'
import { useArchiveStore } from '@/stores/archive.js'
import { useStatesStore } from '@/stores/states.js'
import ToastPhoto from '@/components/toast-photo.vue'
import { createUiContext } from '../stand-ins/ui-context.js'
import { installFakeAudio, installFakeSockets, uninstallFakeAudio, uninstallFakeSockets } from '../stand-ins/fake-socket.js'
import { toasts } from '../stand-ins/fake-toast.js'
import { installFakeRtc, uninstallFakeRtc } from '../stand-ins/fake-rtc.js'
import { makeCamera, makeDevice, makeRoom } from '../stand-ins/fixtures.js'

vi.mock('vue-toastification', async () => (await import('../stand-ins/fake-toast.js')).toastModule)

// Two rooms with cameras on two devices, one room empty; one room and one device have ids that
// the native side answers in brackets.
const seed = {
  rooms: [
    makeRoom({ id: 'room_b', name: 'Store', cameras: [makeCamera({ id: 'cam_3', name: 'Yard', room_id: 'room_b', device_id: 'dev-2', is_ptz: true })] }),
    makeRoom({
      id: 'room a',
      name: 'Hall',
      cameras: [
        makeCamera({ id: 'cam_1', name: 'Gate 1', room_id: 'room a', device_id: 'dev_1' }),
        makeCamera({ id: 'cam 2', name: 'Gate 2', room_id: 'room a', device_id: 'dev_1' }),
      ],
    }),
    makeRoom({ id: 'room_c', name: 'Empty', cameras: [] }),
  ],
  devices: [
    makeDevice({ id: 'dev_1', ip: '192.0.2.1', port: 8081, token: 'tok-1' }),
    makeDevice({ id: 'dev-2', ip: '192.0.2.2', port: 8082, streaming_port: 9002, token: 'tok-2' }),
  ],
}

let ui
let sockets
beforeEach(() => {
  localStorage.clear()
  toasts.reset()
  sockets = installFakeSockets()
  installFakeAudio()
  installFakeRtc()
})
afterEach(() => {
  ui?.dispose()
  uninstallFakeSockets()
  uninstallFakeAudio()
  uninstallFakeRtc()
  vi.unstubAllGlobals()
  vi.restoreAllMocks()
})

async function loaded() {
  ui = createUiContext({ seed })
  vi.spyOn(console, 'warn').mockImplementation(() => {})
  vi.spyOn(console, 'log').mockImplementation(() => {})
  await useDevicesStore().initDevices()
  await useRoomsStore().init()
  await useCamerasStore().init()
  return { rooms: useRoomsStore(), devices: useDevicesStore(), cameras: useCamerasStore(), archive: useArchiveStore() }
}

describe('rooms, devices and cameras', () => {
  it('hold the lists as the commands answer them, with one camera entry per camera in room order', async () => {
    const { rooms, devices, cameras } = await loaded()
    // Storage order: by id bytes ("room a" before "room_b"), not the order of the save.
    expect(rooms.rooms.map((r) => r.id)).toEqual(['\u27E8room a\u27E9', 'room_b', 'room_c'])
    expect(rooms.getRooms).toBe(rooms.rooms)
    expect(devices.devices.map((d) => d.id)).toEqual(['\u27E8dev-2\u27E9', 'dev_1'])
    expect(cameras.cameras.map((e) => Object.keys(e))).toEqual([['data'], ['data'], ['data']])
    expect(cameras.cameras.map((e) => e.data.id)).toEqual(['cam_1', '\u27E8cam 2\u27E9', 'cam_3'])
    expect({ ...cameras.selectedCameras }).toEqual({ cam_1: false, 'cam 2': false, cam_3: false })
    expect(cameras.getSelectedCameras).toEqual([])
    expect(cameras.selectCamera).toBeNull()
  })

  it('append camera entries again on a second init', async () => {
    const { cameras } = await loaded()
    await cameras.init()
    expect(cameras.cameras.map((e) => e.data.id)).toEqual(['cam_1', '\u27E8cam 2\u27E9', 'cam_3', 'cam_1', '\u27E8cam 2\u27E9', 'cam_3'])
  })

  it('asks for a signalling socket per device once every entry exists', async () => {
    ui = createUiContext({ seed })
    vi.spyOn(console, 'log').mockImplementation(() => {})
    const devices = useDevicesStore()
    await devices.initDevices()
    await useRoomsStore().init()
    const cameras = useCamerasStore()
    const seen = []
    devices.connectWebsocketForWebRTC = (device) => seen.push([device.id, cameras.cameras.length])
    await cameras.init()
    expect(seen).toEqual([['\u27E8dev-2\u27E9', 3], ['dev_1', 3]])
  })

  it.each([
    ['a plain camera id', 'cam_1', { name: 'Gate 1', roomId: 'room a', roomName: 'Hall', cameraName: 'Gate 1', device: 'dev_1' }],
    ['the answered form of a bracketed id', '\u27E8cam 2\u27E9', { name: 'Gate 2', roomId: 'room a', roomName: 'Hall', cameraName: 'Gate 2', device: 'dev_1' }],
    ['the device\u2019s own form of it', 'cam 2', { name: 'Gate 2', roomId: 'room a', roomName: 'Hall', cameraName: 'Gate 2', device: 'dev_1' }],
    ['a camera on a bracketed device', 'cam_3', { name: 'Yard', roomId: 'room_b', roomName: 'Store', cameraName: 'Yard', device: '\u27E8dev-2\u27E9' }],
    ['a camera that is not loaded', 'cam_9', { name: undefined, roomId: '', roomName: '', cameraName: '', device: undefined }],
  ])('look up %s', async (_, id, expected) => {
    const { cameras, devices, archive } = await loaded()
    expect(cameras.getCamera(id)?.name).toBe(expected.name)
    expect(cameras.getRoomId(id)).toBe(expected.roomId)
    expect(cameras.getRoomName(id)).toBe(expected.roomName)
    expect(archive.getRoomName(id)).toBe(expected.roomName)
    expect(archive.getCameraName(id)).toBe(expected.cameraName)
    expect(devices.getDevice(cameras.getCamera(id)?.device_id)?.id).toBe(expected.device)
  })

  it('answer "" for a camera whose room is not listed', async () => {
    const { cameras, archive } = await loaded()
    cameras.cameras.push({ data: makeCamera({ id: 'cam_x', room_id: 'room_gone' }) })
    expect(cameras.getRoomId('cam_x')).toBe('room_gone')
    expect(cameras.getRoomName('cam_x')).toBe('')
    expect(archive.getRoomName('cam_x')).toBe('')
  })

  it('give image addresses on the camera\u2019s device, found through the camera', async () => {
    const { archive } = await loaded()
    expect(archive.getImageSrc('img_1', 'cam_1')).toBe('http://192.0.2.1:8081/media/image/img_1')
    expect(archive.getImageSrc('img 2', 'cam_3')).toBe('http://192.0.2.2:8082/media/image/img%202')
    expect(archive.getImageSrc('img_1', 'cam_9')).toBe('http://:/media/image/img_1')
  })

  it('log and return the streaming address of a camera', async () => {
    const { devices, cameras } = await loaded()
    const info = vi.spyOn(console, 'info').mockImplementation(() => {})
    const url = devices.getUrlConnectionCamera(cameras.getCamera('cam_3'))
    expect(url).toBe('http://192.0.2.2:9002/camera/streaming/cam_3')
    expect(info.mock.calls).toEqual([[url]])
  })

  it.each([
    ['absent: not ptz', null, undefined, false],
    ['a ptz camera: ptz', 'cam_3', 'Yard', true],
    ['a fixed camera: not ptz', 'cam_1', 'Gate 1', false],
    ['naming no camera: not ptz', 'cam_9', undefined, false],
  ])('with "open-camera-id" %s', async (_, stored, detailsName, ptz) => {
    if (stored !== null) localStorage.setItem('open-camera-id', stored)
    const { cameras } = await loaded()
    expect(cameras.openCameraId).toBe(stored)
    expect(cameras.getCameraDetails()?.name).toBe(detailsName)
    expect(cameras.isPtz()).toBe(ptz)
  })

  it('selected cameras follow the order of the entries', async () => {
    const { cameras } = await loaded()
    cameras.selectedCameras['cam 2'] = true
    cameras.selectedCameras.cam_3 = true
    expect(cameras.getSelectedCameras.map((e) => e.data.id)).toEqual(['\u27E8cam 2\u27E9', 'cam_3'])
  })

  it('reset: the lists empty in place; the devices\u2019 sockets stay open', async () => {
    const { rooms, devices, cameras } = await loaded()
    const [roomList, deviceList, cameraList] = [rooms.rooms, devices.devices, cameras.cameras]
    sockets.all.forEach((ws) => ws.open())
    localStorage.setItem('open-camera-id', 'cam_1')
    cameras.selectCamera = cameras.getCamera('cam_1')
    rooms.$reset()
    devices.$reset()
    cameras.$reset()
    expect([roomList, deviceList, cameraList].map((l) => l.length)).toEqual([0, 0, 0])
    expect(rooms.rooms).toBe(roomList)
    expect(Object.keys(devices.websocketsNotification)).toEqual([])
    expect(Object.keys(devices.websocketsWebRTC)).toEqual([])
    expect(sockets.all.map((ws) => ws.closeCalls)).toEqual([0, 0, 0, 0])
    expect({ ...cameras.selectedCameras }).toEqual({})
    expect(cameras.selectCamera).toBeNull()
    expect(cameras.openCameraId).toBe('')
  })
})

describe('snapshot', () => {
  const reply = { id: 'photo_1', camera_id: 'cam 2', created_at: '2025-03-05T14:07:00Z' }

  it('asks the camera\u2019s device and shows the picture in a success toast that opens it full-window', async () => {
    const { cameras, archive } = await loaded()
    const fetch = vi.fn(async () => new Response(JSON.stringify(reply), { status: 200 }))
    vi.stubGlobal('fetch', fetch)
    const answer = await cameras.takePhoto(cameras.getCamera('cam 2'))
    expect(answer).toEqual(reply)
    expect(fetch.mock.calls).toEqual([['http://192.0.2.1:8081/cmd/camera/cam%202/Ctrl/take-photo', { method: 'PUT', headers: { Authorization: 'tok-1' }, signal: expect.any(AbortSignal) }]])
    const [shown] = toasts.open()
    expect(shown.kind).toBe('success')
    expect(shown.content.component).toBe(ToastPhoto)
    expect(shown.content.props).toEqual({ photo: 'http://192.0.2.1:8081/media/image/photo_1', text: 'The photo has been saved to the archive!' })
    expect(shown.options).toMatchObject({ icon: false, timeout: 4000 })
    toasts.click(shown)
    expect(toasts.open()).toEqual([])
    expect(useStatesStore().isShowImageFullWindow).toBe(true)
    expect(archive.selectImage).toEqual({
      id: '',
      image_id: 'photo_1',
      camera_id: 'cam 2',
      created_at: reply.created_at,
      dtct: { detected_at: reply.created_at, items: [] },
    })
  })

  it.each([
    ['a network error', () => Promise.reject(new TypeError('Failed to fetch')), 'Failed to fetch'],
    ['a refusal', async () => new Response('{}', { status: 401 }), 'snapshot refused with status 401'],
  ])('shows one error toast and returns nothing after %s', async (_, answer, text) => {
    const { cameras } = await loaded()
    vi.stubGlobal('fetch', vi.fn(answer))
    expect(await cameras.takePhoto(cameras.getCamera('cam_1'))).toBeUndefined()
    expect(toasts.open().map((t) => [t.kind, t.content])).toEqual([['error', text]])
  })

  it('shows an error toast for a camera whose device is not loaded, asking nobody', async () => {
    const { cameras } = await loaded()
    const fetch = vi.fn()
    vi.stubGlobal('fetch', fetch)
    expect(await cameras.takePhoto(makeCamera({ id: 'cam_x', device_id: 'dev_gone' }))).toBeUndefined()
    expect(fetch).not.toHaveBeenCalled()
    expect(toasts.open()).toHaveLength(1)
  })
})

describe('showing a stored stream again', () => {
  it('sets the stream on the element named by the camera id, and leaves it without one', async () => {
    const { cameras } = await loaded()
    document.body.innerHTML = '<video id="cam_1"></video><video id="cam_3"></video>'
    const stream = new MediaStream()
    cameras.cameras.find((e) => e.data.id === 'cam_1').mediaStream = stream
    await cameras.reconnectionCameraById('cam_1')
    await cameras.reconnectionCameraById('cam_3')
    await cameras.reconnectionCameraById('cam_9')
    await flushPromises()
    expect(document.getElementById('cam_1').srcObject).toBe(stream)
    expect(document.getElementById('cam_3').srcObject ?? null).toBeNull()
  })
})
