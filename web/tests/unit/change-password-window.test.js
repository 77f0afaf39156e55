import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, mount } from '@vue/test-utils'
import { createPinia, setActivePinia } from 'pinia'
import { createTranslations } from '@/bootstrap.js'
import ChangePasswordWindow from '@/components/change-password-window.vue'
import { useStatesStore } from '@/stores/states.js'
import { installFakeXhr, uninstallFakeXhr } from '../stand-ins/fake-xhr.js'
import { installFakeBridge, uninstallFakeBridge } from '../stand-ins/fake-bridge.js'
import { makeUser } from '../stand-ins/fixtures.js'

const { toasts } = vi.hoisted(() => {
  globalThis.__TOLVANE_SETTINGS__ = { cloudBaseUrl: 'https://cloud.test' }
  return { toasts: [] }
})
vi.mock('vue-toastification', () => ({
  useToast: () => ({
    error: (text, options) => toasts.push({ kind: 'error', text, options }),
    success: (text, options) => toasts.push({ kind: 'success', text, options }),
  }),
}))

let wire
let bridge
let wrapper
let states
let current

// The cloud changes the password only when the current one is right.
function cloud() {
  return (req) => {
    const body = JSON.parse(req.body)
    if (body.actual_password !== current) return { status: 400, body: { detail: 'Wrong password' } }
    current = body.password
    return { status: 200, body: { detail: 'Password changed' } }
  }
}

function mountWindow() {
  const i18n = createTranslations({ getItem: () => 'en' })
  wrapper = mount(ChangePasswordWindow, { attachTo: document.body, global: { plugins: [i18n] } })
}

const input = (id) => wrapper.get(`#${id}`)
const errorStyled = (id) => input(id).classes().includes('border-pink-600')
const errorTexts = () => wrapper.findAll('[data-role="error"]').map((e) => e.element.previousElementSibling.id)
const saveButton = () => wrapper.get('[data-role="save"]')
const overlay = () => wrapper.get('#background')
const isShown = () => overlay().classes().includes('visible')

async function fill(password, newPassword, confirm) {
  await input('old-password').setValue(password)
  await input('new-password').setValue(newPassword)
  await input('confirm-new-password').setValue(confirm)
}

beforeEach(() => {
  toasts.length = 0
  current = 'secret'
  wire = installFakeXhr()
  wire.route(cloud())
  bridge = installFakeBridge()
  bridge.tables.user.push(makeUser())
  bridge.tables.auth.push({ username: 'operator', password: 'secret' })
  setActivePinia(createPinia())
  states = useStatesStore()
})
afterEach(() => {
  wrapper?.unmount()
  uninstallFakeXhr()
  uninstallFakeBridge()
})

describe('password change window', () => {
  it('is shown exactly while the store flag is set', async () => {
    mountWindow()
    expect(isShown()).toBe(false)
    expect(overlay().classes()).toContain('opacity-0')
    expect(wrapper.get('[data-role="panel"]').classes()).toContain('-translate-y-[13rem]')
    states.isChangePassword = true
    await flushPromises()
    expect(isShown()).toBe(true)
    expect(overlay().classes()).toEqual(expect.arrayContaining(['opacity-100', 'duration-150']))
    expect(wrapper.get('[data-role="panel"]').classes()).toEqual(expect.arrayContaining(['translate-y-0', 'duration-500']))
    expect(wrapper.get('h2').text()).toBe('Change Password')
    expect(wrapper.findAll('label').map((l) => l.text())).toEqual(['Old password', 'New password', 'Repeat new password'])
  })

  it('closes on a click on the dark area only, keeping what was typed', async () => {
    states.isChangePassword = true
    mountWindow()
    await fill('secret', 'n1', 'n1')
    await wrapper.get('[data-role="panel"]').trigger('click')
    await input('new-password').trigger('click')
    expect(states.isChangePassword).toBe(true)
    await overlay().trigger('click')
    expect(states.isChangePassword).toBe(false)
    states.isChangePassword = true
    await flushPromises()
    expect(input('old-password').element.value).toBe('secret')
    expect(input('confirm-new-password').element.value).toBe('n1')
  })

  // [current, new, repeated, Save enabled]
  it.each([
    ['', '', '', false],
    ['secret', '', '', false],
    ['secret', 'n1', '', false],
    ['', 'n1', 'n1', false],
    ['secret', 'n1', 'n2', false],
    ['secret', 'n1', 'n1', true],
    ['secret', 'secret', 'secret', true],
    ['s', '1', '1', true],
  ])('current %j, new %j, repeated %j: Save enabled %s', async (password, newPassword, confirm, enabled) => {
    mountWindow()
    await fill(password, newPassword, confirm)
    expect(saveButton().element.disabled).toBe(!enabled)
  })

  it('marks a differing repetition only when a field loses the focus, and clears it on the input that makes them equal', async () => {
    mountWindow()
    await fill('secret', 'new1', 'new2')
    expect(errorStyled('confirm-new-password')).toBe(false)
    await input('confirm-new-password').trigger('blur')
    expect(errorStyled('new-password') && errorStyled('confirm-new-password')).toBe(true)
    expect(errorStyled('old-password')).toBe(false)
    expect(errorTexts()).toEqual(['confirm-new-password'])
    expect(wrapper.get('[data-role="error"]').text()).toBe('The passwords do not match')
    await input('confirm-new-password').setValue('new')
    expect(errorStyled('confirm-new-password')).toBe(true)
    await input('confirm-new-password').setValue('new1')
    expect(errorStyled('confirm-new-password')).toBe(false)
    expect(errorTexts()).toEqual([])
  })

  it('clears the mark on leaving a field while one of the two is empty', async () => {
    mountWindow()
    await fill('secret', 'a', 'b')
    await input('new-password').trigger('blur')
    expect(errorStyled('new-password')).toBe(true)
    await input('confirm-new-password').setValue('')
    await input('confirm-new-password').trigger('blur')
    expect(errorStyled('new-password')).toBe(false)
    expect(saveButton().element.disabled).toBe(true)
  })

  it('sends the change, replaces the local credential, shows the success toast for 2000 ms and closes empty', async () => {
    states.isChangePassword = true
    mountWindow()
    await fill('secret', 'n1', 'n1')
    await saveButton().trigger('click')
    await flushPromises()
    const [req] = wire.requests
    expect([req.method, req.url]).toEqual(['PUT', 'https://cloud.test/users/change_password'])
    expect(req.body).toBe('{"actual_password":"secret","password":"n1","confirm_password":"n1"}')
    // The offline sign-in now takes the new password and no longer the old one.
    expect(bridge.calls.map((c) => c.command)).toEqual(['get_user', 'save_auth_data'])
    expect(bridge.tables.auth).toEqual([{ username: 'operator', password: 'n1' }])
    expect(toasts).toEqual([{ kind: 'success', text: 'The password has been successfully changed!', options: { timeout: 2000 } }])
    expect(states.isChangePassword).toBe(false)
    expect(['old-password', 'new-password', 'confirm-new-password'].map((id) => input(id).element.value)).toEqual(['', '', ''])
  })

  it('keeps the local credential when the cloud refuses the change', async () => {
    mountWindow()
    await fill('wrong', 'n1', 'n1')
    await saveButton().trigger('click')
    await flushPromises()
    expect(bridge.calls).toEqual([])
    expect(bridge.tables.auth).toEqual([{ username: 'operator', password: 'secret' }])
  })

  it('shows any failure as a wrong current password until the next success or Cancel', async () => {
    mountWindow()
    await fill('wrong', 'n1', 'n1')
    await saveButton().trigger('click')
    await flushPromises()
    expect(errorStyled('old-password')).toBe(true)
    expect(errorTexts()).toEqual(['old-password'])
    expect(toasts).toEqual([{ kind: 'error', text: 'Error!', options: { timeout: 2000 } }])
    await input('old-password').setValue('secret')
    expect(errorStyled('old-password')).toBe(true)
    await saveButton().trigger('click')
    await flushPromises()
    expect(errorStyled('old-password')).toBe(false)
    expect(current).toBe('n1')
  })

  it.each([
    ['fails on the network', 'fail'],
    ['answers 500', { status: 500, body: 'boom' }],
  ])('shows a cloud that %s as out of reach, not as a wrong current password', async (_, answer) => {
    wire.route(() => answer)
    states.isChangePassword = true
    mountWindow()
    await fill('secret', 'n1', 'n1')
    await saveButton().trigger('click')
    await flushPromises()
    expect(errorStyled('old-password')).toBe(false)
    expect(toasts).toEqual([{ kind: 'error', text: 'Cannot reach the server: https://cloud.test', options: { timeout: 2000 } }])
    expect(states.isChangePassword).toBe(true)
    expect(bridge.tables.auth).toEqual([{ username: 'operator', password: 'secret' }])
  })

  it('empties the fields, clears the marks and closes on Cancel, keeping the visibility choice', async () => {
    states.isChangePassword = true
    mountWindow()
    await wrapper.get('[data-role="eye"]').trigger('click')
    await fill('wrong', 'a', 'a')
    await saveButton().trigger('click')
    await flushPromises()
    await input('confirm-new-password').setValue('b')
    await input('confirm-new-password').trigger('blur')
    expect(errorStyled('old-password') && errorStyled('confirm-new-password')).toBe(true)
    await wrapper.get('[data-role="cancel"]').trigger('click')
    expect(states.isChangePassword).toBe(false)
    expect(['old-password', 'new-password', 'confirm-new-password'].map((id) => input(id).element.value)).toEqual(['', '', ''])
    expect(errorTexts()).toEqual([])
    expect(input('old-password').attributes('type')).toBe('text')
  })

  it('shows all three passwords in plain text while the eye is on', async () => {
    mountWindow()
    const types = () => ['old-password', 'new-password', 'confirm-new-password'].map((id) => input(id).attributes('type'))
    expect(types()).toEqual(['password', 'password', 'password'])
    await wrapper.get('[data-role="eye"]').trigger('click')
    expect(types()).toEqual(['text', 'text', 'text'])
  })

  it('sends nothing on Enter in a field', async () => {
    mountWindow()
    await fill('secret', 'n1', 'n1')
    await input('confirm-new-password').trigger('keydown', { key: 'Enter' })
    await wrapper.get('form').trigger('submit')
    await flushPromises()
    expect(wire.requests).toEqual([])
  })
})
