import { DEVICE_TIMEOUT_MS } from '@/api/device.js'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, mount } from '@vue/test-utils'
import CameraPage from '@/pages/camera.vue'
import { useArchiveStore } from '@/stores/archive.js'
import { useCamerasStore } from '@/stores/cameras.js'
import { useDetectionStore } from '@/stores/detection.js'
import { useDevicesStore } from '@/stores/devices.js'
import { useRoomsStore } from '@/stores/rooms.js'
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
vi.setConfig({ testTimeout: 30000 })

// The camera page with its device answered by a fake fetch: each strip request waits until the
// test answers it with a page { items, page_count, next_page }, a status, or a network error.
const seed = {
  rooms: [
    makeRoom({
      id: 'room_1',
      cameras: [makeCamera({ id: 'cam_1', room_id: 'room_1', device_id: 'dev_1' }), makeCamera({ id: 'cam_2', room_id: 'room_1', device_id: 'dev_1' })],
    }),
  ],
  devices: [makeDevice({ id: 'dev_1', ip: '192.0.2.1', port: 8081, token: 'tok-1' })],
}

let ui
let wrapper
let pending
let requests
beforeEach(async () => {
  viewers.length = 0
  installFakeSockets()
  installFakeAudio()
  for (const level of ['log', 'info', 'warn']) vi.spyOn(console, level).mockImplementation(() => {})
  requests = []
  pending = []
  vi.stubGlobal('fetch', (url, init) => {
    requests.push({ url: String(url), init })
    return new Promise((resolve, reject) => pending.push({ resolve, reject }))
  })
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
  document.body.innerHTML = ''
  vi.useRealTimers()
  vi.unstubAllGlobals()
  vi.restoreAllMocks()
})

const records = (n, from = 0) => Array.from({ length: n }, (_, i) => makeRecord({ camera_id: 'cam_1', image_id: `img_${from + i}` }))
async function reply(body, status = 200) {
  const next = pending.shift()
  if (body instanceof Error) next.reject(body)
  else next.resolve(new Response(JSON.stringify(body), { status }))
  await flushPromises()
}
async function show(id = 'cam_1') {
  await ui.router.push(`/watching/camera/${id}`)
  wrapper = mount(CameraPage, { global: { plugins: ui.plugins }, attachTo: document.body })
  await flushPromises()
}
const entries = () => wrapper.findAll('[data-role="strip-entry"] img').map((img) => img.attributes('src').replace(/^.*\//, ''))
const strip = () => wrapper.get('#i-2')
const stripUrls = () => requests.map((r) => r.url).filter((u) => u.includes('/api/image_with_notifications'))

// Places the strip at its right end (or not) and reports a scroll.
async function scroll(atEnd = true) {
  const el = strip().element
  Object.defineProperty(el, 'scrollWidth', { configurable: true, value: 1000 })
  Object.defineProperty(el, 'clientWidth', { configurable: true, value: 400 })
  Object.defineProperty(el, 'scrollLeft', { configurable: true, value: atEnd ? 598 : 500, writable: true })
  await strip().trigger('scroll')
  await flushPromises()
}

describe('camera page', () => {
  it('shows the stream at once, empties the strip, shows the spinner until the first page is answered, then the images and the viewer', async () => {
    const stream = new MediaStream()
    useCamerasStore().cameras[0].mediaStream = stream
    useArchiveStore().imagesByCamera = records(2, 90)
    await show()
    expect(useArchiveStore().imagesByCamera).toEqual([])
    expect(stripUrls()).toEqual(['http://192.0.2.1:8081/api/image_with_notifications?offset=0&camera_id=cam_1'])
    expect(requests[0].init.headers).toEqual({ Authorization: 'tok-1' })
    expect(wrapper.find('[data-role="camera-strip-loading"]').exists()).toBe(true)
    const video = wrapper.get('video').element
    expect(video.id).toBe('cam_1')
    // The stored stream does not wait for the device's archive.
    expect(video.srcObject).toBe(stream)
    expect(viewers).toHaveLength(0)
    await reply({ items: records(3), page_count: 2, next_page: 1 })
    expect(wrapper.find('[data-role="camera-strip-loading"]').exists()).toBe(false)
    expect(entries()).toEqual(['img_0', 'img_1', 'img_2'])
    expect(wrapper.get('[data-role="strip-entry"] img').attributes('crossorigin')).toBe('anonymous')
    expect(video.srcObject).toBe(stream)
    expect(viewers.map((v) => v.element.id)).toEqual(['i-2'])
  })

  it('gives up on a device that never answers the first page after the device time-out', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] })
    vi.stubGlobal('fetch', (url, init) => {
      requests.push({ url: String(url), init })
      return new Promise((_, reject) => init.signal.addEventListener('abort', () => reject(init.signal.reason)))
    })
    await show()
    expect(wrapper.find('[data-role="camera-strip-loading"]').exists()).toBe(true)
    await vi.advanceTimersByTimeAsync(DEVICE_TIMEOUT_MS - 1)
    expect(wrapper.find('[data-role="camera-strip-loading"]').exists()).toBe(true)
    await vi.advanceTimersByTimeAsync(1)
    await flushPromises()
    expect(wrapper.find('[data-role="camera-strip-loading"]').exists()).toBe(false)
  })

  it('attaches the stream and shows the strip after a failed first page, and then never pages', async () => {
    const stream = new MediaStream()
    useCamerasStore().cameras[0].mediaStream = stream
    await show()
    await reply(new TypeError('Failed to fetch'))
    expect(wrapper.find('[data-role="camera-strip-loading"]').exists()).toBe(false)
    expect(wrapper.get('video').element.srcObject).toBe(stream)
    await scroll()
    expect(stripUrls()).toHaveLength(1)
  })

  it.each([
    ['the page that nextPage names while it is within pageCount', { page_count: 3, next_page: 3 }, 3],
    ['nothing when nextPage is past pageCount', { page_count: 3, next_page: 4 }, null],
    ['nothing when nextPage is 0', { page_count: 3, next_page: 0 }, null],
    ['nothing when pageCount is 0', { page_count: 0, next_page: 1 }, null],
    ['nothing without a paging state', { page_count: undefined, next_page: undefined }, null],
  ])('fetches on scrolling to the end: %s', async (_, paging, expected) => {
    await show()
    await reply({ items: records(2), ...paging })
    await scroll()
    expect(stripUrls().slice(1)).toEqual(expected === null ? [] : [`http://192.0.2.1:8081/api/image_with_notifications?offset=${expected}&camera_id=cam_1`])
  })

  it('fetches nothing before the end, and one page at a time however often the strip scrolls', async () => {
    await show()
    await reply({ items: records(2), page_count: 3, next_page: 1 })
    await scroll(false)
    expect(stripUrls()).toHaveLength(1)
    await scroll()
    await scroll()
    await scroll()
    expect(stripUrls()).toHaveLength(2)
    await reply({ items: records(2, 10), page_count: 3, next_page: 2 })
    expect(entries()).toEqual(['img_0', 'img_1', 'img_10', 'img_11'])
    await scroll()
    expect(stripUrls().at(-1)).toContain('offset=2')
    // A failed later page ends the paging; the images shown stay.
    await reply({}, 500)
    await scroll()
    expect(stripUrls()).toHaveLength(3)
    expect(entries()).toHaveLength(4)
  })

  it('drops a page that arrives after the strip was emptied for the next visit', async () => {
    await show()
    await reply({ items: records(2), page_count: 3, next_page: 1 })
    await scroll()
    const late = pending.shift()
    wrapper.unmount()
    await show('cam_2')
    late.resolve(new Response(JSON.stringify({ items: records(2, 50), page_count: 3, next_page: 2 })))
    await flushPromises()
    await reply({ items: [makeRecord({ camera_id: 'cam_2', image_id: 'own' })], page_count: 1, next_page: 1 })
    expect(entries()).toEqual(['own'])
  })

  it('puts a detection of this camera at the head and has the viewer re-read at once; others are ignored', async () => {
    await show()
    await reply({ items: records(1), page_count: 1, next_page: 1 })
    const detection = useDetectionStore()
    const updates = viewers[0].updates
    detection.receiveDetection(makeRecord({ camera_id: 'cam_2', image_id: 'other' }))
    await flushPromises()
    expect(entries()).toEqual(['img_0'])
    detection.receiveDetection(makeRecord({ camera_id: 'cam_1', image_id: 'fire' }))
    await flushPromises()
    expect(entries()).toEqual(['fire', 'img_0'])
    expect(viewers[0].updates).toBe(updates + 1)
  })

  it('has the viewer re-read the strip 1500 ms after each change', async () => {
    await show()
    await reply({ items: records(1), page_count: 1, next_page: 1 })
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] })
    const before = viewers[0].updates
    useArchiveStore().imagesByCamera.push(makeRecord({ camera_id: 'cam_1' }))
    await flushPromises()
    vi.advanceTimersByTime(1499)
    expect(viewers[0].updates).toBe(before)
    vi.advanceTimersByTime(1)
    expect(viewers[0].updates).toBe(before + 1)
  })

  it('puts a snapshot at the head with its image id, and leaves the strip alone when it fails', async () => {
    await show()
    await reply({ items: records(1), page_count: 1, next_page: 1 })
    await wrapper.get('[data-role="camera-snapshot"]').trigger('click')
    expect(requests.at(-1).url).toBe('http://192.0.2.1:8081/cmd/camera/cam_1/Ctrl/take-photo')
    await reply({ id: 'shot_1', camera_id: 'cam_1', created_at: '2025-03-05T14:07:00Z' })
    expect(useArchiveStore().imagesByCamera[0]).toEqual({ id: 'shot_1', camera_id: 'cam_1', created_at: '2025-03-05T14:07:00Z', image_id: 'shot_1' })
    expect(entries()).toEqual(['shot_1', 'img_0'])
    await wrapper.get('[data-role="camera-snapshot"]').trigger('click')
    await reply({}, 503)
    expect(entries()).toEqual(['shot_1', 'img_0'])
  })

  it('shows the placeholder once for an image that fails to load', async () => {
    await show()
    await reply({ items: records(1), page_count: 1, next_page: 1 })
    const img = wrapper.get('[data-role="strip-entry"] img')
    await img.trigger('error')
    expect(img.attributes('src')).toBe('/src/assets/png/no-image-available.png')
    img.element.setAttribute('src', 'changed-by-test')
    await img.trigger('error')
    expect(img.attributes('src')).toBe('changed-by-test')
  })

  it('shows nothing for an id that names no loaded camera', async () => {
    await show('cam_9')
    expect(wrapper.find('[data-page="camera"]').exists()).toBe(false)
    expect(requests).toEqual([])
  })
})
