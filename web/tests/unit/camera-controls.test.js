import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, mount } from '@vue/test-utils'
import { Suspense, h } from 'vue'
import RightSidebar from '@/components/right-sidebar.vue'
import { useCamerasStore } from '@/stores/cameras.js'
import { useDevicesStore } from '@/stores/devices.js'
import { useRoomsStore } from '@/stores/rooms.js'
import { createUiContext } from '../stand-ins/ui-context.js'
import { installFakeAudio, installFakeSockets, uninstallFakeAudio, uninstallFakeSockets } from '../stand-ins/fake-socket.js'
import { installFakeRtc, uninstallFakeRtc } from '../stand-ins/fake-rtc.js'
import { installFakeXhr, uninstallFakeXhr } from '../stand-ins/fake-xhr.js'
import { toasts } from '../stand-ins/fake-toast.js'
import { makeCamera, makeCounts, makeDevice, makeRoom } from '../stand-ins/fixtures.js'

vi.mock('vue-toastification', async () => (await import('../stand-ins/fake-toast.js')).toastModule)
vi.setConfig({ testTimeout: 30000 })

// The camera controls in the right sidebar of the camera page: the information panel (axios, on
// a fake wire) and the pan-tilt-zoom pad (fetch, recorded).
const seed = {
  rooms: [
    makeRoom({
      id: 'room_1',
      cameras: [
        makeCamera({ id: 'cam_1', name: 'Gate 1', room_id: 'room_1', device_id: 'dev_1', is_ptz: true, ip_address: '192.0.2.10', port: 554, login_password: ['admin', 'secret'] }),
        makeCamera({ id: 'cam_2', name: 'Yard', room_id: 'room_1', device_id: 'dev_1', is_ptz: false, login_password: null }),
        makeCamera({ id: 'cam_3', name: 'Far', room_id: 'room_1', device_id: 'dev_9' }),
      ],
    }),
  ],
  devices: [makeDevice({ id: 'dev_1', ip: '192.0.2.1', port: 8081, token: 'tok-1' })],
  counts: makeCounts(),
}

let ui
let wrapper
let wire
let sockets
let rtc
let ptz
beforeEach(async () => {
  localStorage.clear()
  toasts.reset()
  sockets = installFakeSockets()
  installFakeAudio()
  rtc = installFakeRtc()
  wire = installFakeXhr()
  ptz = []
  vi.stubGlobal('fetch', (url, init) => {
    ptz.push({ url: String(url), init })
    return Promise.resolve(new Response('{}'))
  })
  for (const level of ['log', 'info', 'warn']) vi.spyOn(console, level).mockImplementation(() => {})
  ui = createUiContext({ seed, lang: 'en' })
  await useDevicesStore().initDevices()
  await useRoomsStore().init()
  await useCamerasStore().init()
})
afterEach(() => {
  wrapper?.unmount()
  wrapper = undefined
  // No socket reopens after the test.
  useDevicesStore().closeConnections()
  ui?.dispose()
  uninstallFakeSockets()
  uninstallFakeAudio()
  uninstallFakeRtc()
  uninstallFakeXhr()
  vi.unstubAllGlobals()
  vi.restoreAllMocks()
})

const STATUS = (id) => `http://192.0.2.1:8081/api/camera/${id}/status`
const COMMAND = (id, action) => `http://192.0.2.1:8081/cmd/camera/${id}/${action}`

// Opens the camera page's sidebar for a camera; `status` answers the status read (or leaves it).
async function open(id, { status = { status: 200, body: { recognizer: false } } } = {}) {
  localStorage.setItem('open-camera-id', id)
  wire.route((req) => (req.url.endsWith('/status') ? status : undefined))
  await ui.router.push(`/watching/camera/${id}`)
  wrapper = mount({ render: () => h(Suspense, null, { default: () => h(RightSidebar, { isOpenSidebar: true }) }) }, { global: { plugins: ui.plugins } })
  await flushPromises()
}
const panel = () => wrapper.get('[data-role="camera-information"]')
const values = () => panel().findAll('[data-role="info-value"]').map((v) => v.text())
const label = () => wrapper.get('[data-role="recognizer-label"]').text()
const texts = () => toasts.all.map((t) => [t.kind, t.content])
const signallingOf = (deviceId) => useDevicesStore().websocketsWebRTC[deviceId]
const offersOn = (ws) => ws.sent.map((f) => JSON.parse(f)).filter((f) => f.SignalOffer).map((f) => f.SignalOffer.camera_id)

describe('camera information panel', () => {
  it('selects the stored camera, shows its details and reads the recognizer state with the device token', async () => {
    await open('cam_1', { status: { status: 200, body: { recognizer: true } } })
    expect(useCamerasStore().selectCamera.id).toBe('cam_1')
    expect(values()).toEqual(['Gate 1', '192.0.2.10', '554', 'admin'])
    expect(panel().text()).not.toContain('secret')
    const read = wire.requests.find((r) => r.url === STATUS('cam_1'))
    expect([read.method, read.headers.authorization, read.body ?? null]).toEqual(['GET', 'tok-1', null])
    expect(label()).toBe('Enabled')
  })

  it('shows an empty login for a camera without one, and reads a failed status as disabled', async () => {
    await open('cam_2', { status: { status: 500, body: {} } })
    expect(values()).toEqual(['Yard', '192.0.2.10', '554', ''])
    expect(label()).toBe('Disabled')
    expect(toasts.all).toEqual([])
    wire.route(() => ({ status: 200, body: { status: 'ok' } }))
    await wrapper.get('[data-role="camera-recognizer"]').trigger('click')
    await flushPromises()
    expect(wire.requests.at(-1).url).toBe(COMMAND('cam_2', 'Ctrl/active_recognizer'))
  })

  it('switches the recognizer on and off, each with its toast and label, disabled while it runs', async () => {
    await open('cam_1')
    const button = () => wrapper.get('[data-role="camera-recognizer"]')
    wire.route(() => undefined)
    await button().trigger('click')
    expect(button().attributes('disabled')).toBeDefined()
    const on = await wire.next()
    expect([on.method, on.url, on.headers.authorization]).toEqual(['PUT', COMMAND('cam_1', 'Ctrl/active_recognizer'), 'tok-1'])
    on.respond(200, { status: 'ok' })
    await flushPromises()
    expect(button().attributes('disabled')).toBeUndefined()
    expect(label()).toBe('Enabled')
    await button().trigger('click')
    const off = await wire.next()
    expect(off.url).toBe(COMMAND('cam_1', 'Ctrl/deactive_recognizer'))
    off.respond(200, {})
    await flushPromises()
    expect(label()).toBe('Disabled')
    expect(texts()).toEqual([
      ['info', 'AI connected'],
      ['info', 'AI disabled'],
    ])
  })

  it('keeps the flag on a failed switch and shows the failure', async () => {
    await open('cam_1')
    wire.route(() => ({ status: 409, body: {} }))
    await wrapper.get('[data-role="camera-recognizer"]').trigger('click')
    await flushPromises()
    expect(label()).toBe('Disabled')
    expect(texts()).toEqual([['error', 'The command failed']])
    expect(wrapper.get('[data-role="camera-recognizer"]').attributes('disabled')).toBeUndefined()
  })

  it('restarts: the restart command, then a new offer for this camera on its device\u2019s socket, then the toast', async () => {
    await open('cam_1')
    const ws = signallingOf('dev_1')
    ws.open()
    await flushPromises()
    expect(offersOn(ws)).toEqual(['cam_1', 'cam_2'])
    const old = useCamerasStore().cameras[0].pc
    wire.route(() => undefined)
    await wrapper.get('[data-role="camera-restart"]').trigger('click')
    expect(wrapper.get('[data-role="camera-restart"]').attributes('disabled')).toBeDefined()
    const restart = await wire.next()
    expect([restart.method, restart.url, restart.headers.authorization]).toEqual(['PUT', COMMAND('cam_1', 'Ctrl/restart'), 'tok-1'])
    expect(offersOn(ws)).toEqual(['cam_1', 'cam_2'])
    restart.respond(200, { status: 'ok' })
    await flushPromises()
    expect(offersOn(ws)).toEqual(['cam_1', 'cam_2', 'cam_1'])
    expect(old.closed).toBe(true)
    expect(useCamerasStore().cameras[0].pc).toBe(rtc.all.at(-1))
    expect(texts()).toEqual([['info', 'The connection to the camera has been successfully restarted!']])
    expect(wrapper.get('[data-role="camera-restart"]').attributes('disabled')).toBeUndefined()
  })

  it('waits for a socket that is still connecting before it reports the restart', async () => {
    await open('cam_1')
    wire.route((req) => (req.url.endsWith('/restart') ? { status: 200, body: {} } : undefined))
    await wrapper.get('[data-role="camera-restart"]').trigger('click')
    await flushPromises()
    expect(toasts.all).toEqual([])
    expect(wrapper.get('[data-role="camera-restart"]').attributes('disabled')).toBeDefined()
    signallingOf('dev_1').open()
    await flushPromises()
    expect(texts()).toEqual([['info', 'The connection to the camera has been successfully restarted!']])
    expect(wrapper.get('[data-role="camera-restart"]').attributes('disabled')).toBeUndefined()
  })

  it.each([
    ['the restart command fails', (ws) => ws.open(), { status: 500, body: {} }],
    ['the device\u2019s socket has closed', (ws) => ws.drop(1006), { status: 200, body: {} }],
    ['the socket closes before it ever opens', () => {}, { status: 200, body: {} }, (ws) => ws.drop(1006)],
  ])('shows the failure and enables the button again when %s', async (_, before, answer, meanwhile) => {
    await open('cam_1')
    const ws = signallingOf('dev_1')
    before(ws)
    await flushPromises()
    const offers = offersOn(ws).length
    wire.route((req) => (req.url.endsWith('/restart') ? answer : undefined))
    await wrapper.get('[data-role="camera-restart"]').trigger('click')
    await flushPromises()
    meanwhile?.(ws)
    await flushPromises()
    expect(wire.requests.filter((r) => r.url.endsWith('/restart'))).toHaveLength(1)
    expect(offersOn(ws)).toHaveLength(offers)
    expect(texts()).toEqual([['error', 'The command failed']])
    expect(wrapper.get('[data-role="camera-restart"]').attributes('disabled')).toBeUndefined()
  })

  it('sends the restart and then fails for a camera whose device has no signalling socket', async () => {
    useDevicesStore().$reset()
    useDevicesStore().devices.push(makeDevice({ id: 'dev_1', ip: '192.0.2.1', port: 8081, token: 'tok-1' }))
    await open('cam_1')
    wire.route(() => ({ status: 200, body: {} }))
    await wrapper.get('[data-role="camera-restart"]').trigger('click')
    await flushPromises()
    expect(wire.requests.filter((r) => r.url === COMMAND('cam_1', 'Ctrl/restart'))).toHaveLength(1)
    expect(texts()).toEqual([['error', 'The command failed']])
  })
})

describe('pan-tilt-zoom pad', () => {
  it('is shown only for a pan-tilt-zoom camera', async () => {
    await open('cam_2')
    expect(wrapper.find('[data-role="joystick"]').exists()).toBe(false)
    expect(wrapper.find('[data-role="camera-information"]').exists()).toBe(true)
  })

  it('is not shown without a stored camera', async () => {
    await open('cam_9')
    expect(useCamerasStore().selectCamera).toBeNull()
    expect(wrapper.find('[data-role="joystick"]').exists()).toBe(false)
  })

  it.each([
    ['ptz-zoomin', 'zoomin'],
    ['ptz-up', 'up'],
    ['ptz-left', 'left'],
    ['ptz-right', 'right'],
    ['ptz-down', 'down'],
    ['ptz-zoomout', 'zoomout'],
  ])('%s sends %s when pressed and stop-ptz when released, with the device token', async (role, move) => {
    await open('cam_1')
    const control = wrapper.get(`[data-role="${role}"]`)
    await control.trigger('pointerdown')
    expect(ptz.map((p) => [p.init.method, p.url, p.init.headers.Authorization])).toEqual([['PUT', COMMAND('cam_1', `PTZCtrl/${move}`), 'tok-1']])
    await control.trigger('pointerup')
    expect(ptz.map((p) => p.url)).toEqual([COMMAND('cam_1', `PTZCtrl/${move}`), COMMAND('cam_1', 'PTZCtrl/stop-ptz')])
  })

  it.each(['pointerup', 'pointerleave', 'pointercancel'])('a move stops on %s, and only once', async (end) => {
    await open('cam_1')
    const up = wrapper.get('[data-role="ptz-up"]')
    await up.trigger('pointerdown')
    await up.trigger(end)
    // Released off the button after leaving it: no second stop.
    await up.trigger('pointerleave')
    await up.trigger('pointerup')
    expect(ptz.map((p) => p.url)).toEqual([COMMAND('cam_1', 'PTZCtrl/up'), COMMAND('cam_1', 'PTZCtrl/stop-ptz')])
  })

  it('sends the stop only once its move is answered, and after a failed move too', async () => {
    const answers = []
    vi.stubGlobal('fetch', (url, init) => {
      ptz.push({ url: String(url), init })
      return new Promise((resolve, reject) => answers.push({ resolve, reject }))
    })
    await open('cam_1')
    const up = wrapper.get('[data-role="ptz-up"]')
    await up.trigger('pointerdown')
    await up.trigger('pointerup')
    await flushPromises()
    expect(ptz.map((p) => p.url)).toEqual([COMMAND('cam_1', 'PTZCtrl/up')])
    answers[0].reject(new Error('refused'))
    await flushPromises()
    expect(ptz.map((p) => p.url)).toEqual([COMMAND('cam_1', 'PTZCtrl/up'), COMMAND('cam_1', 'PTZCtrl/stop-ptz')])
  })

  it('sends nothing for the middle button, nor a stop without a move', async () => {
    await open('cam_1')
    await wrapper.get('[data-role="ptz-middle"]').trigger('pointerdown')
    await wrapper.get('[data-role="ptz-middle"]').trigger('click')
    await wrapper.get('[data-role="ptz-down"]').trigger('pointerleave')
    await wrapper.get('[data-role="ptz-down"]').trigger('pointerup')
    expect(ptz).toEqual([])
  })
})
