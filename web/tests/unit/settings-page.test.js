import { afterEach, beforeEach, describe, expect, it } from 'vitest'
import { mount } from '@vue/test-utils'
import { createTranslations } from '@/bootstrap.js'
import SettingsPage from '@/pages/settings.vue'

let wrapper
let i18n

function mountPage() {
  i18n = createTranslations()
  wrapper = mount(SettingsPage, { attachTo: document.body, global: { plugins: [i18n] } })
}

const label = () => wrapper.get('[data-page="settings"] > div > span').text()
const buttonText = () => wrapper.get('[data-role="language-button"]').text()
const menu = () => wrapper.find('[role="menu"]')
const entries = () => wrapper.findAll('[role="menuitem"]').map((e) => e.text())
const open = () => wrapper.get('[data-role="language-button"]').trigger('click')
const choose = (code) => wrapper.get(`[role="menuitem"][data-lang="${code}"]`).trigger('click')

beforeEach(() => localStorage.clear())
afterEach(() => wrapper?.unmount())

describe('settings page and language', () => {
  it('starts in Russian with nothing stored, offering the other two in order', async () => {
    mountPage()
    expect(label()).toBe('Язык')
    expect(buttonText()).toBe('Русский')
    expect(menu().exists()).toBe(false)
    await open()
    expect(menu().exists()).toBe(true)
    expect(entries()).toEqual(['Узбекский', 'Английский'])
  })

  it('switches every text to English at once, stores it and keeps the menu open', async () => {
    mountPage()
    await open()
    await choose('en')
    expect(i18n.global.locale.value).toBe('en')
    expect(localStorage.getItem('lang')).toBe('en')
    expect(label()).toBe('Language')
    expect(buttonText()).toBe('English')
    expect(menu().exists()).toBe(true)
    expect(entries()).toEqual(['Uzbek', 'Russian'])
    // The next start begins in the stored language.
    wrapper.unmount()
    mountPage()
    expect(i18n.global.locale.value).toBe('en')
    expect(buttonText()).toBe('English')
  })

  it.each([
    ['uz', "O'zbek tili", 'Til', ['Rus tili', 'Ingliz tili']],
    ['ru', 'Русский', 'Язык', ['Узбекский', 'Английский']],
  ])('choosing %s shows %s on the button', async (code, name, caption, rest) => {
    localStorage.setItem('lang', 'en')
    mountPage()
    await open()
    await choose(code)
    expect(buttonText()).toBe(name)
    expect(label()).toBe(caption)
    expect(entries()).toEqual(rest)
    expect(localStorage.getItem('lang')).toBe(code)
  })

  it('toggles the menu with the button and closes it from the layer beneath', async () => {
    mountPage()
    await open()
    expect(wrapper.get('[data-role="language-button"]').attributes('aria-expanded')).toBe('true')
    await open()
    expect(menu().exists()).toBe(false)
    await open()
    await wrapper.get('[data-role="menu-backdrop"]').trigger('click')
    expect(menu().exists()).toBe(false)
    expect(wrapper.find('[data-role="menu-backdrop"]').exists()).toBe(false)
  })

  it('names Russian after the storage was emptied, while the texts stay in the language in use', async () => {
    localStorage.setItem('lang', 'en')
    mountPage()
    localStorage.clear() // the sign-out
    wrapper.unmount()
    wrapper = mount(SettingsPage, { attachTo: document.body, global: { plugins: [i18n] } })
    expect(label()).toBe('Language')
    expect(buttonText()).toBe('Russian')
    await open()
    expect(entries()).toEqual(['Uzbek', 'English'])
  })
})
