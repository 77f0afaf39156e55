import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, mount } from '@vue/test-utils'
import VueAwesomePaginate from 'vue-awesome-paginate'
import ArchivePage from '@/pages/archive.vue'
import { useArchiveStore } from '@/stores/archive.js'
import { useCamerasStore } from '@/stores/cameras.js'
import { useDetectionStore } from '@/stores/detection.js'
import { useDevicesStore } from '@/stores/devices.js'
import { useRoomsStore } from '@/stores/rooms.js'
import { useStatesStore } from '@/stores/states.js'
import { createUiContext } from '../stand-ins/ui-context.js'
import { installFakeAudio, installFakeSockets, uninstallFakeAudio, uninstallFakeSockets } from '../stand-ins/fake-socket.js'
import { makeCamera, makeDevice, makeRecord, makeRoom } from '../stand-ins/fixtures.js'

vi.mock('vue-toastification', async () => (await import('../stand-ins/fake-toast.js')).toastModule)
const { viewers } = vi.hoisted(() => ({ viewers: [] }))
vi.mock('viewerjs', () => ({
  default: class {
    constructor(element, options) {
      this.element = element
      this.options = options
      this.updates = 0
      viewers.push(this)
    }
    update() {
      this.updates += 1
    }
    destroy() {}
  },
}))

const seed = {
  rooms: [
    makeRoom({
      id: 'room_1',
      name: 'Hall',
      cameras: [
        makeCamera({ id: 'cam_1', name: 'Gate 1', room_id: 'room_1', device_id: 'dev_1' }),
        makeCamera({ id: 'cam_2', name: 'Gate 2', room_id: 'room_1', device_id: 'dev_1' }),
      ],
    }),
  ],
  devices: [makeDevice({ id: 'dev_1', ip: '192.0.2.1', port: 8081 })],
}

let ui
let wrapper
beforeEach(async () => {
  localStorage.clear()
  viewers.length = 0
  installFakeSockets()
  installFakeAudio()
  vi.spyOn(console, 'warn').mockImplementation(() => {})
  vi.spyOn(console, 'log').mockImplementation(() => {})
  vi.spyOn(console, 'info').mockImplementation(() => {})
  ui = createUiContext({ seed })
  await useDevicesStore().initDevices()
  await useRoomsStore().init()
  await useCamerasStore().init()
})
afterEach(() => {
  wrapper?.unmount()
  wrapper = undefined
  ui?.dispose()
  uninstallFakeSockets()
  uninstallFakeAudio()
  vi.useRealTimers()
  vi.restoreAllMocks()
})

function filled(n, camera_id = 'cam_1') {
  const archive = useArchiveStore()
  archive.archiveData = Array.from({ length: n }, (_, i) => makeRecord({ camera_id, created_at: `2025-03-05T14:${String(i % 60).padStart(2, '0')}:00.000Z` }))
  archive.filterByCameras[camera_id] = true
  archive.initFilteredArchiveData()
  return archive
}

async function mountPage() {
  wrapper = mount(ArchivePage, { attachTo: document.body, global: { plugins: [...ui.plugins, VueAwesomePaginate] } })
  await flushPromises()
  return wrapper
}

const pageButtons = () => wrapper.findAll('.number-buttons')
const cards = () => wrapper.findAll('[data-role="archive-card"]')

describe('archive page', () => {
  it.each([
    [26, 2, 2, 1],
    [25, 1, 1, 25],
  ])('%i records give %i page buttons; page %i shows %i cards', async (n, buttons, page, shown) => {
    const archive = filled(n)
    await mountPage()
    expect(pageButtons()).toHaveLength(buttons)
    archive.pagination.current = page
    await flushPromises()
    expect(cards()).toHaveLength(shown)
  })

  it('shows a caption with room, camera, and the Russian time and date forms', async () => {
    const archive = filled(1)
    await mountPage()
    const record = archive.filteredArchiveData[0]
    const at = new Date(record.created_at)
    const text = wrapper.find('[data-role="archive-caption"]').text()
    expect(text).toContain('Hall')
    expect(text).toContain('Gate 1')
    expect(text).toContain(at.toLocaleTimeString('ru-RU').slice(0, 5))
    expect(text).toContain(at.toLocaleDateString('ru-RU'))
    expect(wrapper.find('img').attributes('src')).toBe(`http://192.0.2.1:8081/media/image/${record.image_id}`)
  })

  it('with records but no camera ticked shows an empty grid and no page buttons', async () => {
    filled(5)
    const archive = useArchiveStore()
    delete archive.filterByCameras.cam_1
    archive.initFilteredArchiveData()
    await mountPage()
    expect(wrapper.find('[data-role="archive-content"]').exists()).toBe(true)
    expect(cards()).toHaveLength(0)
    expect(pageButtons()).toHaveLength(0)
  })

  it.each([
    [false, 0, 0, true, false],
    [false, 3, 1, true, true],
    [true, 3, 0, false, true],
    [true, 0, 1, false, true],
    [true, 0, 0, false, false],
  ])('loaded %s, %i archived, %i live: spinner %s, content %s', async (loaded, archived, live, spinner, content) => {
    const archive = filled(archived)
    archive.isLoaded = loaded
    for (let i = 0; i < live; i++) useDetectionStore().notificationsData.unshift(makeRecord())
    await mountPage()
    expect(wrapper.find('[data-role="archive-loading"]').exists()).toBe(spinner)
    expect(wrapper.find('[data-role="archive-content"]').exists()).toBe(content)
  })

  it('puts a live record at the front on the current page, whatever the filter, and recounts', async () => {
    const archive = filled(60)
    await mountPage()
    archive.pagination.current = 3
    await flushPromises()
    const firstOnPage3 = archive.filteredArchiveData[50]
    const live = makeRecord({ camera_id: 'cam_2' })
    useDetectionStore().notificationsData.unshift(live)
    await flushPromises()
    expect(archive.filteredArchiveData[0]).toStrictEqual(live)
    expect(archive.archiveData).not.toContainEqual(live)
    expect(archive.pagination.current).toBe(3)
    expect(archive.pagination.count).toBeCloseTo(61 / 25)
    expect(archive.filteredArchiveData[51]).toStrictEqual(firstOnPage3)
    useDetectionStore().clearNotifications()
    await flushPromises()
    expect(archive.filteredArchiveData).toHaveLength(61)
  })

  it.each([
    ['grid-cols-1', 'grid-cols-1', 'px-[1.25rem]', 'pb-[4.1rem]', null],
    ['grid-cols-2', 'grid-cols-2', null, 'pb-[4.1rem]', null],
    ['grid-cols-3', 'grid-cols-3', null, 'pb-[3.1rem]', 'text-[0.7rem]'],
  ])('grid mode %s', async (value, grid, side, pad, caption) => {
    useStatesStore().archiveGridCols = value
    filled(1)
    await mountPage()
    expect(wrapper.find('#i-1').classes()).toContain(grid)
    const scroll = wrapper.find('#i-1').element.parentElement
    expect(scroll.classList.contains('px-[1.25rem]')).toBe(side !== null)
    expect(wrapper.find('[data-role="archive-card"] > div').classes()).toContain(pad)
    expect(wrapper.find('[data-role="archive-caption"]').classes().includes('text-[0.7rem]')).toBe(caption !== null)
  })

  it('switches a failed image to the placeholder once', async () => {
    filled(1)
    await mountPage()
    const img = wrapper.find('img')
    await img.trigger('error')
    expect(img.attributes('src')).toBe('/src/assets/png/no-image-available.png')
    img.element.src = 'http://elsewhere/x.png'
    await img.trigger('error')
    expect(img.element.getAttribute('src')).toBe('http://elsewhere/x.png')
  })

  it('makes the viewer only once its list is in the page, and again after the list came back', async () => {
    const errors = vi.spyOn(console, 'error').mockImplementation(() => {})
    await mountPage()
    expect(viewers).toHaveLength(0)
    filled(3)
    await flushPromises()
    expect(viewers.map((v) => v.element.id)).toEqual(['i-1'])
    const archive = useArchiveStore()
    archive.archiveData = []
    await flushPromises()
    filled(2)
    await flushPromises()
    expect(viewers).toHaveLength(2)
    expect(viewers[1].element).toBe(document.getElementById('i-1'))
    expect(errors).not.toHaveBeenCalled()
  })

  it('has the viewer re-read the list 1500 ms after the shown page changes', async () => {
    vi.useFakeTimers()
    const archive = filled(30)
    await mountPage()
    expect(viewers).toHaveLength(1)
    expect(viewers[0].element.id).toBe('i-1')
    archive.pagination.current = 2
    await flushPromises()
    vi.advanceTimersByTime(1499)
    expect(viewers[0].updates).toBe(0)
    vi.advanceTimersByTime(1)
    expect(viewers[0].updates).toBe(1)
  })
})
