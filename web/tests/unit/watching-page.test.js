import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, mount } from '@vue/test-utils'
import { h } from 'vue'
import WatchingPage from '@/pages/watching.vue'
import RightSidebarWatching from '@/components/watching/right-sidebar-watching.vue'
import RightSidebarArchive from '@/components/archive/right-sidebar-archive.vue'
import ColumnsView from '@/components/columns-view.vue'
import { useArchiveStore } from '@/stores/archive.js'
import { useCamerasStore } from '@/stores/cameras.js'
import { useDetectionStore } from '@/stores/detection.js'
import { useDevicesStore } from '@/stores/devices.js'
import { useRoomsStore } from '@/stores/rooms.js'
import { useStatesStore } from '@/stores/states.js'
import { createUiContext } from '../stand-ins/ui-context.js'
import { installFakeAudio, installFakeSockets, uninstallFakeAudio, uninstallFakeSockets } from '../stand-ins/fake-socket.js'
import { installFakeRtc, uninstallFakeRtc } from '../stand-ins/fake-rtc.js'
import { toasts } from '../stand-ins/fake-toast.js'
import { makeCamera, makeDevice, makeRecord, makeRoom } from '../stand-ins/fixtures.js'

vi.mock('vue-toastification', async () => (await import('../stand-ins/fake-toast.js')).toastModule)
// The first mount loads the pages' modules, slow on a busy machine.
vi.setConfig({ testTimeout: 30000 })

// Ten rooms: the first with two cameras, the second with one, the rest empty.
const rooms = Array.from({ length: 10 }, (_, i) =>
  makeRoom({
    id: `room_${i}`,
    name: `Room ${i}`,
    cameras:
      i === 0
        ? [makeCamera({ id: 'cam_1', name: 'Gate 1', room_id: 'room_0' }), makeCamera({ id: 'cam_2', name: 'Gate 2', room_id: 'room_0' })]
        : i === 1
          ? [makeCamera({ id: 'cam_3', name: 'Yard', room_id: 'room_1' })]
          : [],
  }),
)

let ui
let wrapper
let rtc
async function start(storage = {}) {
  localStorage.clear()
  for (const [k, v] of Object.entries(storage)) localStorage.setItem(k, v)
  ui = createUiContext({ seed: { rooms, devices: [makeDevice({ id: 'dev_1' })] } })
  await useDevicesStore().initDevices()
  await useRoomsStore().init()
  await useCamerasStore().init()
  await ui.router.push('/watching')
  wrapper = mount({ render: () => h('div', [h(WatchingPage), h(RightSidebarWatching)]) }, { global: { plugins: ui.plugins }, attachTo: document.body })
  await flushPromises()
}

beforeEach(() => {
  toasts.reset()
  installFakeSockets()
  installFakeAudio()
  rtc = installFakeRtc()
  vi.spyOn(console, 'log').mockImplementation(() => {})
})
afterEach(() => {
  wrapper?.unmount()
  ui?.dispose()
  uninstallFakeSockets()
  uninstallFakeAudio()
  uninstallFakeRtc()
  document.body.innerHTML = ''
  vi.restoreAllMocks()
})

const room = (i) => wrapper.findAll('[data-role="watching-room"]')[i]
const dotOf = (el) => el.find('[data-role="dot"]').exists()
const tiles = () => wrapper.findAll('[data-role="camera-item"]').map((t) => t.attributes('data-camera-id'))
const grid = () => wrapper.get('[data-role="watching-grid"]')
const rows = (i) => room(i).findAll('[data-role="camera-row"]')
async function openRoom(i) {
  await room(i).get('[data-role="room-header"]').trigger('click')
}

describe('watching grid and room dropdowns', () => {
  it('starts as an empty grid of two columns with the highlight in the middle', async () => {
    await start()
    expect(tiles()).toEqual([])
    expect(grid().classes()).toContain('grid-cols-2')
    expect(wrapper.get('[data-role="columns-highlight"]').classes()).toContain('translate-x-[5.2rem]')
  })

  it('puts tiles in the order of the camera list, not of ticking, and removes them when unticked', async () => {
    await start()
    await openRoom(0)
    await openRoom(1)
    await rows(1)[0].trigger('click')
    await rows(0)[1].trigger('click')
    await rows(0)[0].trigger('click')
    expect(tiles()).toEqual(['cam_1', 'cam_2', 'cam_3'])
    expect({ ...useCamerasStore().selectedCameras }).toEqual({ cam_1: true, cam_2: true, cam_3: true })
    await rows(0)[0].trigger('click')
    expect(tiles()).toEqual(['cam_2', 'cam_3'])
    expect(document.getElementById('cam_1')).toBeNull()
  })

  it('shows the all-marked dot once every camera of the room is ticked and hides it on any untick', async () => {
    await start()
    await openRoom(0)
    const all = () => dotOf(room(0).get('[data-role="room-select-all"]'))
    await rows(0)[0].trigger('click')
    expect(all()).toBe(false)
    await rows(0)[1].trigger('click')
    expect(all()).toBe(true)
    expect(dotOf(rows(0)[1])).toBe(true)
    await rows(0)[0].trigger('click')
    expect(all()).toBe(false)
  })

  it('the all-marks control opens a closed room and ticks all, a second click unticks all and leaves it open', async () => {
    await start()
    await room(0).get('[data-role="room-select-all"]').trigger('click')
    expect(room(0).find('[data-role="room-cameras"]').exists()).toBe(true)
    expect(tiles()).toEqual(['cam_1', 'cam_2'])
    await room(0).get('[data-role="room-select-all"]').trigger('click')
    expect(room(0).find('[data-role="room-cameras"]').exists()).toBe(true)
    expect(tiles()).toEqual([])
    expect({ ...useCamerasStore().selectedCameras }).toMatchObject({ cam_1: false, cam_2: false })
    // A partly ticked room becomes fully ticked on the first click.
    await rows(0)[0].trigger('click')
    await room(0).get('[data-role="room-select-all"]').trigger('click')
    expect(tiles()).toEqual(['cam_1', 'cam_2'])
  })

  it('gives rooms their stripe by position modulo 9', async () => {
    await start()
    const stripe = (i) => room(i).get('[data-role="room-name"]').classes()
    expect(stripe(0)).toContain('border-l-[#FF1010]')
    expect(stripe(6)).toContain('border-l-purple-600')
    expect(stripe(8)).toContain('border-l-white-600')
    expect(stripe(9)).toContain('border-l-[#FF1010]')
  })

  it('marks a detected camera\u2019s tile, room and name red until the detections are cleared', async () => {
    await start()
    await room(0).get('[data-role="room-select-all"]').trigger('click')
    useDetectionStore().receiveDetection(makeRecord({ camera_id: 'cam_2' }))
    await flushPromises()
    const tile = wrapper.get('[data-role="camera-item"][data-camera-id="cam_2"]')
    expect(tile.classes()).toContain('border-[#DC2626]')
    expect(wrapper.get('[data-role="camera-item"][data-camera-id="cam_1"]').classes()).toContain('border-[#203650]')
    expect(room(0).attributes('data-alarm')).toBe('true')
    expect(room(0).classes()).toContain('outline-[#DC2626]')
    expect(room(0).get('[data-role="room-name"]').classes()).toContain('text-[#DC2626]')
    expect(rows(0)[1].get('[data-role="camera-name"]').classes()).toContain('text-[#DC2626]')
    expect(rows(0)[0].get('[data-role="camera-name"]').classes()).not.toContain('text-[#DC2626]')
    expect(room(1).attributes('data-alarm')).toBe('false')
    useDetectionStore().clearDetectionCamerasId()
    useDetectionStore().clearDetectionRoomsId()
    await flushPromises()
    expect(tile.classes()).toContain('border-[#203650]')
    expect(room(0).attributes('data-alarm')).toBe('false')
  })
})

describe('column chooser', () => {
  it.each([
    [0, 'grid-cols-3', 'translate-x-0'],
    [1, 'grid-cols-2', 'translate-x-[5.2rem]'],
    [2, 'grid-cols-1', 'translate-x-[10.2rem]'],
  ])('option %i emits %s and %s, also when chosen again', async (k, gridCols, position) => {
    const chooser = mount(ColumnsView, { props: { translateX: 'translate-x-0' }, global: { plugins: createUiContext().plugins } })
    await chooser.get(`[data-role="columns-${k}"]`).trigger('click')
    await chooser.get(`[data-role="columns-${k}"]`).trigger('click')
    expect(chooser.emitted('selectOption')).toEqual([
      [gridCols, position],
      [gridCols, position],
    ])
    expect(chooser.get('[data-role="columns-highlight"]').classes()).toContain(position)
    expect(chooser.text()).toContain('Columns')
    chooser.unmount()
  })

  it('stores the watching choice, changes the grid at once and restores both after a restart', async () => {
    await start()
    await wrapper.get('[data-role="columns-2"]').trigger('click')
    expect(grid().classes()).toContain('grid-cols-1')
    expect(useStatesStore().watchingGridCols).toBe('grid-cols-1')
    expect([localStorage.getItem('w-grid-cols'), localStorage.getItem('w-translate-x')]).toEqual(['grid-cols-1', 'translate-x-[10.2rem]'])
    expect(localStorage.getItem('a-grid-cols')).toBeNull()
    wrapper.unmount()
    ui.dispose()
    const kept = { 'w-grid-cols': 'grid-cols-1', 'w-translate-x': 'translate-x-[10.2rem]' }
    await start(kept)
    expect(grid().classes()).toContain('grid-cols-1')
    expect(wrapper.get('[data-role="columns-highlight"]').classes()).toContain('translate-x-[10.2rem]')
  })

  it('serves the archive sidebar with its own keys', async () => {
    localStorage.clear()
    localStorage.setItem('a-translate-x', 'translate-x-0')
    const ctx = createUiContext({ seed: { rooms } })
    await useRoomsStore().init()
    const archive = mount(RightSidebarArchive, { global: { plugins: ctx.plugins } })
    expect(archive.get('[data-role="columns-highlight"]').classes()).toContain('translate-x-0')
    await archive.get('[data-role="columns-1"]').trigger('click')
    expect(useStatesStore().archiveGridCols).toBe('grid-cols-2')
    expect([localStorage.getItem('a-grid-cols'), localStorage.getItem('a-translate-x')]).toEqual(['grid-cols-2', 'translate-x-[5.2rem]'])
    expect(localStorage.getItem('w-grid-cols')).toBeNull()
    archive.unmount()
    ctx.dispose()
  })
})

describe('camera tile', () => {
  it('shows room and camera name, and a stream that arrived before it at once', async () => {
    await start()
    const stream = new MediaStream()
    useCamerasStore().cameras[0].mediaStream = stream
    await room(0).get('[data-role="room-select-all"]').trigger('click')
    await flushPromises()
    const tile = wrapper.get('[data-role="camera-item"][data-camera-id="cam_1"]')
    expect(tile.get('[data-role="camera-room"]').text()).toBe('Room 0')
    expect(tile.get('[data-role="camera-name"]').text()).toBe('Gate 1')
    const video = tile.get('video').element
    expect(video.id).toBe('cam_1')
    expect([video.autoplay, video.controls]).toEqual([true, true])
    expect(video.srcObject).toBe(stream)
    expect(wrapper.get('video[id="cam_2"]').element.srcObject).toBeNull()
  })

  it('opens the camera page from its header: images emptied, id stored, camera selected', async () => {
    await start()
    await room(0).get('[data-role="room-select-all"]').trigger('click')
    useArchiveStore().imagesByCamera = [makeRecord({ camera_id: 'cam_2' })]
    await wrapper.get('[data-role="camera-item"][data-camera-id="cam_2"] [data-role="camera-header"]').trigger('click')
    await flushPromises()
    expect(useArchiveStore().imagesByCamera).toEqual([])
    expect(localStorage.getItem('open-camera-id')).toBe('cam_2')
    expect(useCamerasStore().selectCamera.id).toBe('cam_2')
    await vi.waitFor(() => expect(ui.router.currentRoute.value.fullPath).toBe('/watching/camera/cam_2'))
  })

  it('takes a snapshot from its button without opening the camera page', async () => {
    await start()
    await room(0).get('[data-role="room-select-all"]').trigger('click')
    const cameras = useCamerasStore()
    const takePhoto = vi.spyOn(cameras, 'takePhoto').mockResolvedValue(undefined)
    await wrapper.get('[data-role="camera-item"][data-camera-id="cam_1"] [data-role="camera-snapshot"]').trigger('click')
    await flushPromises()
    expect(takePhoto).toHaveBeenCalledWith(expect.objectContaining({ id: 'cam_1' }))
    expect(ui.router.currentRoute.value.name).toBe('watching')
    expect(localStorage.getItem('open-camera-id')).toBeNull()
    expect(rtc.all).toEqual([])
  })
})
