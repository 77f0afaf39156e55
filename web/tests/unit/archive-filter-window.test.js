import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { defineComponent, h, Suspense } from 'vue'
import { flushPromises, mount } from '@vue/test-utils'
import Window from '@/components/archive/archive-filter-modal-window.vue'
import { useArchiveStore } from '@/stores/archive.js'
import { useStatesStore } from '@/stores/states.js'
import { createUiContext } from '../stand-ins/ui-context.js'

const savedTz = process.env.TZ
let ui
let wrapper
let calls
beforeEach(() => {
  process.env.TZ = 'Asia/Tashkent'
  // Wednesday 5 March 2025, 03:00 local: 4 March in UTC.
  vi.useFakeTimers({ now: new Date('2025-03-04T22:00:00.000Z'), toFake: ['Date'] })
  localStorage.clear()
  ui = createUiContext({})
  calls = []
  vi.spyOn(useArchiveStore(), 'filterByDate').mockImplementation(async (range, kind) => {
    calls.push([{ ...range }, kind])
  })
})
afterEach(() => {
  wrapper?.unmount()
  ui?.dispose()
  process.env.TZ = savedTz
  vi.useRealTimers()
  vi.restoreAllMocks()
})

async function mountWindow() {
  const Host = defineComponent({ render: () => h(Suspense, null, { default: () => h(Window) }) })
  wrapper = mount(Host, { global: { plugins: ui.plugins, stubs: { VueDatePicker: true } } })
  await flushPromises()
  return wrapper
}
const button = (role) => wrapper.get(`[data-role="${role}"]`)
const disabled = (role) => button(role).element.disabled
const pickers = () => wrapper.findAllComponents({ name: 'VueDatePicker' })

describe('archive date filter window', () => {
  it('fetches the local day at set-up and starts on Today with detections, Apply and Reset off', async () => {
    await mountWindow()
    // From local midnight: 19:00 UTC the evening before.
    expect(calls).toEqual([[{ start: '2025-03-04T19:00:00.000Z', end: '2025-03-05T18:59:59.999Z' }, 0]])
    expect(disabled('quick-t')).toBe(true)
    expect(disabled('quick-w')).toBe(false)
    expect(disabled('filter-apply')).toBe(true)
    expect(disabled('filter-reset')).toBe(true)
  })

  it('a kind change alone enables Apply and Reset; changing back disables both', async () => {
    await mountWindow()
    await button('kind-1').trigger('click')
    expect([disabled('filter-apply'), disabled('filter-reset')]).toEqual([false, false])
    await button('kind-0').trigger('click')
    expect([disabled('filter-apply'), disabled('filter-reset')]).toEqual([true, true])
  })

  it.each([
    // Local Monday to Sunday, and the local month, each from local midnight.
    ['quick-w', 0, { start: '2025-03-02T19:00:00.000Z', end: '2025-03-09T18:59:59.999Z' }, true],
    ['quick-m', 0, { start: '2025-02-28T19:00:00.000Z', end: '2025-03-31T18:59:59.999Z' }, true],
    ['quick-t', 1, { start: '2025-03-04T19:00:00.000Z', end: '2025-03-05T18:59:59.999Z' }, true],
  ])('Apply after %s with kind %i fetches that range and marks the filter', async (choice, kind, range, marked) => {
    await mountWindow()
    if (choice !== 'quick-t') await button(choice).trigger('click')
    await button(`kind-${kind}`).trigger('click')
    await button('filter-apply').trigger('click')
    await flushPromises()
    expect(calls.at(-1)).toEqual([range, kind])
    expect(useStatesStore().isFilterArchive).toBe(marked)
    expect(disabled('filter-apply')).toBe(true)
    await button('filter-reset').trigger('click')
    expect(calls).toHaveLength(2)
    expect(disabled('filter-apply')).toBe(false)
    await button('filter-apply').trigger('click')
    await flushPromises()
    expect(useStatesStore().isFilterArchive).toBe(false)
  })

  it('a day picked by hand clears the quick choice; a time change alone keeps it', async () => {
    await mountWindow()
    const [from] = pickers()
    from.vm.$emit('update:model-value', new Date('2025-03-04T05:00:00.000Z'))
    await flushPromises()
    expect(disabled('quick-t')).toBe(true)
    await button('filter-apply').trigger('click')
    await flushPromises()
    expect(calls.at(-1)[0].start).toBe('2025-03-04T05:00:00.000Z')
    expect(useStatesStore().isFilterArchive).toBe(false)
    from.vm.$emit('update:model-value', new Date('2025-03-04T00:00:00.000Z'))
    from.vm.$emit('date-update', new Date('2025-03-04T00:00:00.000Z'))
    await flushPromises()
    expect(disabled('quick-t')).toBe(false)
    await button('filter-apply').trigger('click')
    await flushPromises()
    expect(useStatesStore().isFilterArchive).toBe(true)
  })

  it('hands the pickers dates and a formatter that writes midnight as 00:00', async () => {
    await mountWindow()
    const [from, to] = pickers()
    expect(from.props('modelValue')).toEqual(new Date('2025-03-04T19:00:00.000Z'))
    expect(to.props('modelValue')).toEqual(new Date('2025-03-05T18:59:59.999Z'))
    expect(from.props('timezone') ?? null).toBeNull()
    const format = from.props('format')
    expect(format(new Date('2025-03-04T19:00:00.000Z'))).toBe('05.03.2025 00:00')
    expect(format(new Date('2025-03-05T18:59:59.999Z'))).toBe('05.03.2025 23:59')
  })

  it('only a backdrop click closes it', async () => {
    await mountWindow()
    const states = useStatesStore()
    states.showArchiveFilter = true
    await flushPromises()
    await button('archive-filter-panel').trigger('click')
    expect(states.showArchiveFilter).toBe(true)
    await button('archive-filter').trigger('click')
    expect(states.showArchiveFilter).toBe(false)
  })
})
