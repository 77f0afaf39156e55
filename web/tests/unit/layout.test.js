import { afterEach, beforeAll, beforeEach, describe, expect, it, onTestFinished, vi } from 'vitest'
import { flushPromises, mount } from '@vue/test-utils'
import App from '@/App.vue'
import { useCamerasStore } from '@/stores/cameras.js'
import { useDetectionStore } from '@/stores/detection.js'
import { useDevicesStore } from '@/stores/devices.js'
import { useStatesStore } from '@/stores/states.js'
import { createUiContext } from '../stand-ins/ui-context.js'
import { installFakeAudio, installFakeSockets, uninstallFakeAudio, uninstallFakeSockets } from '../stand-ins/fake-socket.js'
import { installFakeRtc, uninstallFakeRtc } from '../stand-ins/fake-rtc.js'
import { installFakeXhr, uninstallFakeXhr } from '../stand-ins/fake-xhr.js'
import { toasts } from '../stand-ins/fake-toast.js'
import { makeCamera, makeCounts, makeDevice, makeRecord, makeRoom } from '../stand-ins/fixtures.js'

vi.mock('vue-toastification', async () => (await import('../stand-ins/fake-toast.js')).toastModule)
const { viewers } = vi.hoisted(() => ({ viewers: [] }))
vi.mock('viewerjs', () => ({
  default: class {
    constructor(element, options) {
      this.element = element
      this.options = options
      this.updates = 0
      this.destroyed = false
      viewers.push(this)
    }
    update() {
      this.updates += 1
    }
    destroy() {
      this.destroyed = true
    }
  },
}))

const seed = {
  rooms: [
    makeRoom({
      id: 'room_1',
      name: 'Hall',
      cameras: [
        makeCamera({ id: 'cam_1', name: 'Gate 1', room_id: 'room_1', device_id: 'dev_1' }),
        makeCamera({ id: 'cam_2', name: 'Gate 2', room_id: 'room_1', device_id: 'dev_2', is_ptz: true }),
      ],
    }),
  ],
  devices: [makeDevice({ id: 'dev_1', ip: '192.0.2.1', port: 8081 }), makeDevice({ id: 'dev_2', ip: '192.0.2.2', port: 8082 })],
  counts: makeCounts({ camera: 2, notification: 42, room: 1, device: 2 }),
}

// The routes load their pages on first use; loaded here once, so a navigation settles within
// a flush of promises.
beforeAll(async () => {
  await Promise.all(['auth', 'watching', 'camera', 'profile', 'archive', 'settings'].map((p) => import(`@/pages/${p}.vue`)))
  await import('@/layouts/default.vue')
}, 30000)

let ui
let wrapper
let sockets
let sounds
let logs
let fetches

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] })
  localStorage.clear()
  toasts.reset()
  viewers.length = 0
  sockets = installFakeSockets()
  sounds = installFakeAudio()
  installFakeRtc()
  logs = []
  // The date filter window asks the devices for today's images; nothing leaves the test.
  fetches = []
  vi.stubGlobal('fetch', async (url) => (fetches.push(String(url)), new Response('[]')))
  for (const level of ['log', 'info', 'warn', 'error']) {
    vi.spyOn(console, level).mockImplementation((...args) => logs.push([level, ...args]))
  }
})
afterEach(() => {
  // Framework warnings are faults of the layout, not noise.
  expect(logs.filter((l) => /\[Vue warn\]|\[intlify\]/.test(String(l[1])))).toEqual([])
  wrapper?.unmount()
  wrapper = undefined
  ui?.dispose()
  uninstallFakeSockets()
  uninstallFakeAudio()
  uninstallFakeRtc()
  vi.useRealTimers()
  vi.unstubAllGlobals()
  vi.restoreAllMocks()
  document.body.innerHTML = ''
})

function start(options = {}) {
  ui = createUiContext({ seed: { ...seed, ...options.seed }, lang: 'en' })
  wrapper = mount(App, { attachTo: document.body, global: { plugins: ui.plugins } })
  return ui
}

async function open(path = '/watching', options) {
  start(options)
  await ui.router.push(path)
  await flushPromises()
  return ui
}

const commands = () => ui.bridge.calls.map((c) => c.command)
const layoutShown = () => wrapper.find('[data-page="default"]').exists()
const left = () => wrapper.get('[data-role="left-sidebar"]')
const right = () => wrapper.get('[data-role="right-sidebar"]')
const isShown = (el) => el.element.style.display !== 'none'
// The layout's own information messages (the framework notes its Suspense at the same level).
const infos = () => logs.filter((l) => l[0] === 'info' && !String(l[1]).startsWith('<Suspense>')).map((l) => l[1])

// A command that answers only when the test lets it, then as the fake bridge would.
function gate(command) {
  const waiting = []
  const gated = (args, bridge) =>
    new Promise((resolve) =>
      waiting.push(() => {
        bridge.override(command, null)
        resolve(bridge.invoke(command, args))
        bridge.calls.pop() // the call was recorded when it was made
        bridge.override(command, gated)
      }),
    )
  ui.bridge.override(command, gated)
  return { release: () => waiting.shift()(), get count() { return waiting.length } }
}

describe('layout set-up', () => {
  it('loads devices, then rooms, then cameras, and renders only then', async () => {
    start()
    const rooms = gate('get_rooms')
    ui.router.push('/watching')
    await flushPromises()
    // The device list came first, and its notification sockets are open before the rooms arrive.
    expect(commands()).toEqual(['get_devices', 'get_rooms'])
    expect(sockets.all.map((ws) => ws.url)).toEqual([
      'ws://192.0.2.1:8081/api/subscribe_to_notification',
      'ws://192.0.2.2:8082/api/subscribe_to_notification',
    ])
    expect(infos()).toEqual(['devices loaded'])
    expect(layoutShown()).toBe(false)
    expect(useCamerasStore().cameras).toEqual([])

    rooms.release()
    await flushPromises()
    expect(infos()).toEqual(['devices loaded', 'rooms loaded', 'all loaded', 'default layout blet'])
    expect(commands()).toEqual(['get_devices', 'get_rooms', 'open_hide_left_sidebar', 'get_counts', 'open_hide_right_sidebar'])
    expect(useCamerasStore().cameras.map((e) => e.data.id)).toEqual(['cam_1', 'cam_2'])
    // One signalling socket per device, opened once the entries exist.
    expect(sockets.all.slice(2).map((ws) => ws.url)).toEqual(['ws://192.0.2.1:8081/api/signaler', 'ws://192.0.2.2:8082/api/signaler'])
    expect(layoutShown()).toBe(true)
    expect(wrapper.find('[data-page="watching"]').exists()).toBe(true)
  })

  it('never renders when a read fails', async () => {
    start()
    ui.bridge.override('get_rooms', () => Promise.reject(new Error('database down')))
    await ui.router.push('/watching')
    await flushPromises()
    expect(layoutShown()).toBe(false)
    expect(commands()).toEqual(['get_devices', 'get_rooms'])
    // The failure is the framework's to report; the operator is told nothing.
    expect(logs.some((l) => String(l[1]).includes('Unhandled error during execution of setup function'))).toBe(true)
    expect(toasts.all).toEqual([])
    logs.length = 0
  })

  it('treats the right sidebar as closed until its flag has arrived after mounting', async () => {
    start()
    const flag = gate('open_hide_right_sidebar')
    await ui.router.push('/watching')
    await flushPromises()
    expect(right().attributes('data-open')).toBe('false')
    expect(right().classes()).toContain('-mr-[18rem]')
    flag.release()
    await flushPromises()
    expect(right().attributes('data-open')).toBe('true')
    expect(right().classes()).toContain('mr-0')
  })

  it('keeps the right sidebar closed when reading its flag fails', async () => {
    start()
    ui.bridge.override('open_hide_right_sidebar', () => Promise.reject(new Error('no')))
    await ui.router.push('/watching')
    await flushPromises()
    expect(right().attributes('data-open')).toBe('false')
    expect(infos()).not.toContain('default layout blet')
  })

  it('shows the four counts cards in order; counts not stored yet show as 0', async () => {
    await open()
    const cards = () => wrapper.findAll('[data-role="counts-card"]').map((c) => [c.get('[data-role="count"]').text(), c.get('[data-role="caption"]').text()])
    expect(cards()).toEqual([['2', 'cameras'], ['42', 'photos'], ['1', 'rooms'], ['2', 'devices']])
    wrapper.unmount()
    ui.dispose()
    await open('/watching', { seed: { counts: undefined } })
    expect(cards()).toEqual([['0', 'cameras'], ['0', 'photos'], ['0', 'rooms'], ['0', 'devices']])
  })

  it.each([
    ['/watching', 'watching', true, false],
    ['/watching/camera/cam_2', 'watching', false, true],
    ['/profile/', 'profile', true, false],
    ['/settings', 'settings', true, false],
    ['/archive', 'archive', true, false],
  ])('on %s highlights %s, cards shown %s, camera panel %s', async (path, current, cards, cameraPanel) => {
    await open(path)
    const highlighted = wrapper.findAll('[data-role="nav-entry"]').filter((e) => e.attributes('data-current') === 'true')
    expect(highlighted.map((e) => e.attributes('href'))).toEqual([current === 'profile' ? '/profile/' : `/${current}`])
    expect(isShown(wrapper.get('[data-role="counts-cards"]'))).toBe(cards)
    expect(wrapper.find('[data-role="camera-panel"]').exists()).toBe(cameraPanel)
  })

  it('selects the camera stored under "open-camera-id" when the camera panel asks', async () => {
    // The panel reads the camera's state from its device.
    const wire = installFakeXhr()
    onTestFinished(() => uninstallFakeXhr())
    wire.route(() => ({ status: 200, body: { recognizer: false } }))
    localStorage.setItem('open-camera-id', 'cam_2')
    await open('/watching/camera/cam_2')
    expect(wire.requests.map((r) => r.url)).toEqual(['http://192.0.2.2:8082/api/camera/cam_2/status'])
    wrapper.findComponent({ name: 'right-sidebar' }).vm.selectOpenedCamera()
    expect(useCamerasStore().selectCamera?.name).toBe('Gate 2')
    localStorage.clear()
    wrapper.findComponent({ name: 'right-sidebar' }).vm.selectOpenedCamera()
    expect(useCamerasStore().selectCamera).toBeNull()
  })
})

describe('sidebar toggles', () => {
  it.each([
    ['left', '[data-role="left-sidebar-toggle"]', 'open_hide_left_sidebar', left],
    ['right', '[data-role="right-sidebar-toggle"]', 'open_hide_right_sidebar', right],
  ])('the %s one sends the negation of its copy and takes the answer', async (side, button, command, sidebar) => {
    await open()
    expect(sidebar().attributes('data-open')).toBe('true')
    const before = ui.bridge.calls.length
    await wrapper.get(button).trigger('click')
    await flushPromises()
    expect(sidebar().attributes('data-open')).toBe('false')
    await wrapper.get(button).trigger('click')
    await flushPromises()
    expect(sidebar().attributes('data-open')).toBe('true')
    expect(ui.bridge.calls.slice(before)).toEqual([
      { command, args: { currentState: false } },
      { command, args: { currentState: true } },
    ])
    expect(ui.bridge.sidebars[side]).toBe(true)
  })

  it('starts from the stored flags', async () => {
    await open('/watching', { seed: { sidebars: { left: false, right: false } } })
    expect(left().attributes('data-open')).toBe('false')
    expect(left().classes()).toContain('w-[4rem]')
    expect(right().attributes('data-open')).toBe('false')
  })

  it('two clicks before the first answer both send the same negation: toggled once', async () => {
    await open()
    const answer = gate('open_hide_left_sidebar')
    await wrapper.get('[data-role="left-sidebar-toggle"]').trigger('click')
    await wrapper.get('[data-role="left-sidebar-toggle"]').trigger('click')
    expect(answer.count).toBe(2)
    answer.release()
    answer.release()
    await flushPromises()
    expect(ui.bridge.calls.filter((c) => c.args.currentState !== undefined).map((c) => c.args)).toEqual([{ currentState: false }, { currentState: false }])
    expect(left().attributes('data-open')).toBe('false')
  })

  it('a toggle whose command fails leaves the sidebar as it was', async () => {
    await open()
    ui.bridge.override('open_hide_right_sidebar', () => Promise.reject(new Error('no')))
    await wrapper.get('[data-role="right-sidebar-toggle"]').trigger('click')
    await flushPromises()
    expect(right().attributes('data-open')).toBe('true')
  })
})

describe('detections in the layout', () => {
  const push = (record, deviceId = 'dev_1') => {
    useDevicesStore().websocketsNotification[deviceId].receive(JSON.stringify(record))
    return flushPromises()
  }

  it('shows the banner and heads the notification list with the image; "Hide" removes both and silences the alarm, the toast stays', async () => {
    await open()
    sockets.all.forEach((ws) => ws.open())
    expect(wrapper.find('[data-role="fire-banner"]').exists()).toBe(false)
    expect(isShown(wrapper.get('[data-role="notification-list"]'))).toBe(false)
    const first = makeRecord({ camera_id: 'cam_1', fire: 0.9 })
    const second = makeRecord({ camera_id: 'cam_2', smoke: 0.4 })
    await push(first)
    await push(second, 'dev_2')
    const banner = wrapper.get('[data-role="fire-banner"]')
    expect(banner.text()).toBe('Fire Detected')
    expect(banner.get('span.uppercase').classes()).toEqual(expect.arrayContaining(['font-extrabold', 'text-[#FF1010]']))
    expect(isShown(wrapper.get('[data-role="notification-list"]'))).toBe(true)
    expect(wrapper.findAll('#i-0 img').map((img) => [img.attributes('src'), img.attributes('crossorigin')])).toEqual([
      [`http://192.0.2.2:8082/media/image/${second.image_id}`, 'anonymous'],
      [`http://192.0.2.1:8081/media/image/${first.image_id}`, 'anonymous'],
    ])
    await wrapper.get('[data-role="hide-notifications"]').trigger('click')
    expect(wrapper.find('[data-role="fire-banner"]').exists()).toBe(false)
    expect(isShown(wrapper.get('[data-role="notification-list"]'))).toBe(false)
    expect(toasts.open()).toHaveLength(2)
    expect(sounds.all[0].paused).toBe(true)
    // The next detection sounds again.
    await push(makeRecord({ camera_id: 'cam_1', fire: 0.7 }))
    expect(sounds.all[0].paused).toBe(false)
  })

  it('closing the last toast also removes the banner', async () => {
    await open()
    sockets.all.forEach((ws) => ws.open())
    await push(makeRecord({ camera_id: 'cam_1', fire: 0.9 }))
    toasts.close(toasts.open()[0])
    await flushPromises()
    expect(wrapper.find('[data-role="fire-banner"]').exists()).toBe(false)
    // The list stays until "Hide".
    expect(wrapper.findAll('#i-0 img')).toHaveLength(1)
  })

  it('hides the list while the left sidebar is closed, however many entries it holds', async () => {
    await open('/watching', { seed: { sidebars: { left: false } } })
    sockets.all.forEach((ws) => ws.open())
    await push(makeRecord({ camera_id: 'cam_1', fire: 0.9 }))
    await push(makeRecord({ camera_id: 'cam_1', fire: 0.8 }))
    expect(isShown(wrapper.get('[data-role="notification-list"]'))).toBe(false)
    await wrapper.get('[data-role="left-sidebar-toggle"]').trigger('click')
    await flushPromises()
    expect(isShown(wrapper.get('[data-role="notification-list"]'))).toBe(true)
  })

  it('builds the viewer over the list and refreshes it 1500 ms after each change', async () => {
    await open()
    sockets.all.forEach((ws) => ws.open())
    expect(viewers).toHaveLength(1)
    const [viewer] = viewers
    expect(viewer.element).toBe(document.getElementById('i-0'))
    expect(document.getElementById('c-0').tagName).toBe('CANVAS')

    const record = makeRecord({ camera_id: 'cam_1', fire: 0.9 })
    await push(record)
    vi.advanceTimersByTime(1499)
    expect(viewer.updates).toBe(0)
    vi.advanceTimersByTime(1)
    expect(viewer.updates).toBe(1)
    // Two changes within 1500 ms: two refreshes, each on its own timer.
    await push(makeRecord({ camera_id: 'cam_1', fire: 0.5 }))
    vi.advanceTimersByTime(700)
    await push(makeRecord({ camera_id: 'cam_1', fire: 0.6 }))
    vi.advanceTimersByTime(800)
    expect(viewer.updates).toBe(2)
    vi.advanceTimersByTime(700)
    expect(viewer.updates).toBe(3)
    // "Hide" empties the list: one more refresh; a detection after it: another.
    await wrapper.get('[data-role="hide-notifications"]').trigger('click')
    await flushPromises()
    const late = makeRecord({ camera_id: 'cam_2' })
    await push(late, 'dev_2')
    vi.advanceTimersByTime(1500)
    expect(viewer.updates).toBe(5)

    // The viewer finds the record of an image by its name, the image id.
    viewer.options.view({ detail: { image: { alt: '', src: `http://192.0.2.2:8082/media/image/${late.image_id}` }, originalImage: {} } })
    expect(viewer.options.title({ src: '' })).toMatch(/^Camera: Gate 2 \u2800\u2800 Date: /)
  })
})

describe('sign-out', () => {
  it('empties storage, resets the states, empties the cameras, ends every device link and shows the sign-in page', async () => {
    await open()
    for (const [k, v] of Object.entries({
      'access-token': 't',
      lang: 'en',
      'w-grid-cols': 'grid-cols-3',
      'a-grid-cols': 'grid-cols-1',
      'w-translate-x': '1',
      'a-translate-x': '2',
      'open-camera-id': 'cam_1',
    })) localStorage.setItem(k, v)
    const states = useStatesStore()
    states.$patch({ watchingGridCols: 'grid-cols-3', archiveGridCols: 'grid-cols-1', isShowImageFullWindow: true, isChangePassword: true })
    // The notification sockets open; the signalling sockets are still connecting.
    const notificationSockets = sockets.all.slice(0, 2)
    notificationSockets.forEach((ws) => ws.open())
    const camerasStore = useCamerasStore()
    const peers = camerasStore.cameras.map((entry) => (entry.pc = { close: vi.fn() }))
    useDevicesStore().websocketsNotification.dev_1.receive(JSON.stringify(makeRecord({ camera_id: 'cam_1', fire: 0.9 })))
    const alarm = sounds.all[0]
    expect(alarm.paused).toBe(false)
    // A socket dropped just before the sign-out has its reopening pending.
    notificationSockets[1].drop(1006)
    const calls = ui.bridge.calls.length

    await wrapper.get('[data-role="sign-out"]').trigger('click')
    await flushPromises()

    expect(ui.router.currentRoute.value.path).toBe('/auth')
    expect(wrapper.find('[data-page="auth"]').exists()).toBe(true)
    // Only the language stays.
    expect({ ...localStorage }).toEqual({ lang: 'en' })
    const detection = useDetectionStore()
    expect([detection.notificationsData, detection.isDetected, detection.lastToastIndex]).toEqual([[], false, 0])
    expect([{ ...detection.detectionCamerasId }, { ...detection.detectionRoomsId }]).toEqual([{}, {}])
    expect(states.$state).toEqual({
      watchingGridCols: 'grid-cols-2',
      archiveGridCols: 'grid-cols-2',
      isChangePassword: false,
      isFilterArchive: false,
      isShowImageFullWindow: false,
      showArchiveFilter: false,
    })
    expect(camerasStore.cameras).toEqual([])
    expect(peers.map((pc) => pc.close.mock.calls.length)).toEqual([1, 1])
    expect(notificationSockets[0].closeCalls).toBe(1)
    expect(alarm.paused).toBe(true)
    expect(ui.bridge.calls.length).toBe(calls)
    expect(viewers[0].destroyed).toBe(true)
    vi.advanceTimersByTime(60000)
    expect(sockets.all).toHaveLength(4)
    expect(sockets.all.every((ws) => ws.readyState === 3)).toBe(true)
    // The detection toast stays for the operator to close.
    expect(toasts.open()).toHaveLength(1)
  })

  it('the next layout keeps the sidebar flags and opens one socket per device again', async () => {
    await open()
    await wrapper.get('[data-role="left-sidebar-toggle"]').trigger('click')
    await flushPromises()
    await wrapper.get('[data-role="sign-out"]').trigger('click')
    await flushPromises()
    await ui.router.push('/watching')
    await flushPromises()
    expect(left().attributes('data-open')).toBe('false')
    expect(sockets.all).toHaveLength(8)
    expect(sockets.all.slice(0, 4).every((ws) => ws.readyState === 3)).toBe(true)
    expect(useCamerasStore().cameras.map((e) => e.data.id)).toEqual(['cam_1', 'cam_2'])
  })
})

describe('first archive fetch', () => {
  it('asks every device in turn for the UTC day images with detection once the layout is up', async () => {
    await open('/watching')
    await flushPromises()
    expect(layoutShown()).toBe(true)
    expect(fetches.map((u) => new URL(u).pathname)).toEqual(['/desktop/notification', '/desktop/notification'])
    expect(new Set(fetches.map((u) => new URL(u).host))).toEqual(new Set(['192.0.2.1:8081', '192.0.2.2:8082']))
    const q = new URL(fetches[0]).searchParams
    expect(q.get('from')).toMatch(/T00:00:00\.000Z$/)
    expect(q.get('to')).toMatch(/T23:59:59\.999Z$/)
    expect(document.body.querySelector('[data-role="archive-filter"]')).not.toBeNull()
  })
})
