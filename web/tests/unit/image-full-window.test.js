import { afterEach, beforeEach, describe, expect, it } from 'vitest'
import { mount } from '@vue/test-utils'
import ImageFullWindow from '@/components/image-full-window.vue'
import { useArchiveStore } from '@/stores/archive.js'
import { useStatesStore } from '@/stores/states.js'
import { createUiContext } from '../stand-ins/ui-context.js'
import { makeRecord } from '../stand-ins/fixtures.js'

let ui
let wrapper
beforeEach(() => {
  ui = createUiContext({})
})
afterEach(() => {
  wrapper?.unmount()
  ui?.dispose()
})

function open(record) {
  useArchiveStore().selectImage = record
  useStatesStore().isShowImageFullWindow = true
  wrapper = mount(ImageFullWindow, { global: { plugins: ui.plugins } })
  return wrapper
}
const fireItem = (confidence) => ({ class: { class_type: 'Fire', confidence }, location_on_frame: { center: [1, 1], width: 1, height: 1 } })

describe('full-window image viewer', () => {
  it.each([
    ['a photo just taken', { dtct: { detected_at: '', items: [] } }, '0.00', '0.00'],
    ['two fire entries', { dtct: { detected_at: '', items: [fireItem(0.42), fireItem(0.87)] } }, '87.00', '0.00'],
    ['fire and smoke', { fire: 0.5, smoke: 0.256 }, '50.00', '25.60'],
  ])('%s shows the figures', (_, over, fire, smoke) => {
    open(makeRecord(over))
    const values = (role) => wrapper.get(`[data-role="${role}"]`).findAll('span').map((el) => el.element.textContent)
    expect(values('fire')).toEqual(['Fire', `${fire}%`])
    expect(values('smoke')).toEqual(['Smoke', `  ${smoke}%`])
  })

  it('a record without detection shows camera, date and time only', () => {
    const record = makeRecord()
    open(record)
    expect(wrapper.find('[data-role="fire"]').exists()).toBe(false)
    expect(wrapper.find('[data-role="smoke"]').exists()).toBe(false)
    const text = wrapper.get('[data-role="full-image-info"]').text()
    expect(text).toContain(new Date(record.created_at).toLocaleDateString('ru-RU'))
    expect(text).toContain(new Date(record.created_at).toLocaleTimeString('ru-RU').slice(0, 5))
  })

  it('closes on the backdrop and the cross, not on the image; the record stays', async () => {
    const record = makeRecord()
    open(record)
    const states = useStatesStore()
    await wrapper.get('[data-role="full-image"]').trigger('click')
    await wrapper.get('[data-role="full-image-info"]').trigger('click')
    expect(states.isShowImageFullWindow).toBe(true)
    await wrapper.get('#backend').trigger('click')
    expect(states.isShowImageFullWindow).toBe(false)
    states.isShowImageFullWindow = true
    await wrapper.get('[data-role="close-image"]').trigger('click')
    expect(states.isShowImageFullWindow).toBe(false)
    expect(useArchiveStore().selectImage).toStrictEqual(record)
  })

  it('switches a failed image to the placeholder once', async () => {
    open(makeRecord())
    const img = wrapper.get('[data-role="full-image"]')
    expect(img.attributes('crossorigin')).toBeUndefined()
    await img.trigger('error')
    expect(img.attributes('src')).toBe('/src/assets/png/no-image-available.png')
    img.element.src = 'http://elsewhere/x.png'
    await img.trigger('error')
    expect(img.element.getAttribute('src')).toBe('http://elsewhere/x.png')
  })
})
