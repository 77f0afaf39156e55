import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, mount } from '@vue/test-utils'
import RightSidebarArchive from '@/components/archive/right-sidebar-archive.vue'
import { useArchiveStore } from '@/stores/archive.js'
import { useRoomsStore } from '@/stores/rooms.js'
import { useStatesStore } from '@/stores/states.js'
import { createUiContext } from '../stand-ins/ui-context.js'
import { makeCamera, makeRecord, makeRoom } from '../stand-ins/fixtures.js'

const rooms = Array.from({ length: 10 }, (_, i) =>
  makeRoom({
    id: `room_${i}`,
    name: `Room ${i}`,
    cameras:
      i === 0
        ? [makeCamera({ id: 'cam_1', name: 'Gate 1', room_id: 'room_0' }), makeCamera({ id: 'cam 2', name: 'Gate 2', room_id: 'room_0' })]
        : [],
  }),
)

let ui
let wrapper
beforeEach(async () => {
  localStorage.clear()
  ui = createUiContext({ seed: { rooms } })
  await useRoomsStore().init()
  wrapper = mount(RightSidebarArchive, { global: { plugins: ui.plugins } })
  await flushPromises()
})
afterEach(() => {
  wrapper?.unmount()
  ui?.dispose()
})

const room = (i) => wrapper.findAll('[data-role="archive-room"]')[i]
const dotOf = (el) => el.find('[data-role="dot"]').exists()

function archiveWith(...cameraIds) {
  const archive = useArchiveStore()
  archive.archiveData = cameraIds.map((camera_id) => makeRecord({ camera_id }))
  return archive
}

describe('archive sidebar', () => {
  it('gives rooms their stripe by position modulo 9', () => {
    const stripe = (i) => room(i).find('[data-role="room-header"] span').classes()
    expect(stripe(0)).toContain('border-l-[#FF1010]')
    expect(stripe(8)).toContain('border-l-white-600')
    expect(stripe(9)).toContain('border-l-[#FF1010]')
  })

  it('ticks cameras into the filter, shows select-all when all are ticked and goes to page 1', async () => {
    const archive = archiveWith('cam_1', 'cam 2', 'cam_1')
    await room(0).get('[data-role="room-header"]').trigger('click')
    const rows = () => room(0).findAll('[data-role="camera-row"]')
    archive.pagination.current = 2
    await rows()[0].trigger('click')
    expect(archive.filterByCameras).toEqual({ cam_1: true })
    expect(archive.filteredArchiveData).toHaveLength(2)
    expect(archive.pagination.current).toBe(1)
    expect(dotOf(room(0).get('[data-role="room-select-all"]'))).toBe(false)
    await rows()[1].trigger('click')
    expect(dotOf(room(0).get('[data-role="room-select-all"]'))).toBe(true)
    expect(dotOf(rows()[1])).toBe(true)
    await rows()[0].trigger('click')
    expect(archive.filterByCameras).toEqual({ 'cam 2': true })
    expect(dotOf(room(0).get('[data-role="room-select-all"]'))).toBe(false)
    expect(archive.filteredArchiveData).toHaveLength(1)
  })

  it('select-all opens a closed room, sets every camera, and undoing it keeps the list open', async () => {
    const archive = archiveWith('cam_1', 'cam 2')
    await room(0).get('[data-role="room-select-all"]').trigger('click')
    expect(room(0).find('[data-role="room-cameras"]').exists()).toBe(true)
    expect(archive.filterByCameras).toEqual({ cam_1: true, 'cam 2': true })
    expect(archive.filteredArchiveData).toHaveLength(2)
    await room(0).get('[data-role="room-select-all"]').trigger('click')
    expect(room(0).find('[data-role="room-cameras"]').exists()).toBe(true)
    expect(archive.filterByCameras).toEqual({ cam_1: false, 'cam 2': false })
    expect(archive.filteredArchiveData).toHaveLength(0)
  })

  it('select-all on an empty room flips its dot and opens the empty list', async () => {
    const archive = archiveWith('cam_1')
    archive.pagination.current = 4
    await room(3).get('[data-role="room-select-all"]').trigger('click')
    expect(dotOf(room(3).get('[data-role="room-select-all"]'))).toBe(true)
    expect(room(3).findAll('[data-role="camera-row"]')).toHaveLength(0)
    expect(room(3).find('[data-role="room-cameras"]').exists()).toBe(true)
    expect(archive.pagination.current).toBe(1)
  })

  it('the filter button opens the date window and shows the dot while a filter is applied', async () => {
    const states = useStatesStore()
    expect(dotOf(wrapper.get('[data-role="button-filters"]'))).toBe(false)
    await wrapper.get('[data-role="button-filters"]').trigger('click')
    expect(states.showArchiveFilter).toBe(true)
    states.isFilterArchive = true
    await flushPromises()
    expect(dotOf(wrapper.get('[data-role="button-filters"]'))).toBe(true)
  })

  it('stores a column choice and reads the highlight once', () => {
    expect(wrapper.vm.translateX).toBe('translate-x-[5.2rem]')
    wrapper.vm.chooseColumns('grid-cols-1', 'translate-x-[10.2rem]')
    expect(useStatesStore().archiveGridCols).toBe('grid-cols-1')
    expect(localStorage.getItem('a-grid-cols')).toBe('grid-cols-1')
    expect(localStorage.getItem('a-translate-x')).toBe('translate-x-[10.2rem]')
  })
})
