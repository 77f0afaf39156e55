import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { Suspense, h } from 'vue'
import { flushPromises, mount } from '@vue/test-utils'
import { createPinia, setActivePinia } from 'pinia'
import { createTranslations } from '@/bootstrap.js'
import ProfilePage from '@/pages/profile.vue'
import { useStatesStore } from '@/stores/states.js'
import { avatarPlaceholderUrl } from '@/assets/media.js'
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
let pinia

// The cloud answers a PATCH with the stored user updated from the "user" part.
function cloud(user, status = 200) {
  return (req) => {
    if (req.method !== 'PATCH') return { status: 404, body: {} }
    if (status !== 200) return { status, body: { detail: 'refused' } }
    return { status: 200, body: { ...user, ...JSON.parse(req.body.get('user')) } }
  }
}

async function mountPage(seedUser = makeUser()) {
  bridge = installFakeBridge(seedUser ? { user: seedUser } : {})
  const i18n = createTranslations({ getItem: () => 'en' })
  wrapper = mount({ render: () => h(Suspense, null, { default: () => h(ProfilePage) }) }, {
    attachTo: document.body,
    global: { plugins: [pinia, i18n] },
  })
  await flushPromises()
  return wrapper
}

const field = (name) => wrapper.get(`input[data-field="${name}"]`)
const value = (name) => field(name).element.value
const isMarked = (name) => field(name).classes().includes('border-red-600')
const hasWarning = (name) => wrapper.find(`[data-row="${name}"] [data-role="warning"]`).exists()
const changeButton = () => wrapper.get('[data-role="change"]')
const changeDisabled = () => changeButton().element.disabled
const patches = () => wire.requests.filter((r) => r.method === 'PATCH')

function picture(name, text = 'png-bytes', type = 'image/png') {
  return new File([text], name, { type })
}

async function choosePicture(file) {
  const input = wrapper.get('#input-file')
  Object.defineProperty(input.element, 'files', { configurable: true, value: [file] })
  const before = wrapper.get('#image-profile').attributes('src')
  await input.trigger('change')
  await vi.waitFor(() => expect(wrapper.get('#image-profile').attributes('src')).not.toBe(before))
  await flushPromises()
}

beforeEach(() => {
  localStorage.clear()
  localStorage.setItem('access-token', 't1')
  toasts.length = 0
  wire = installFakeXhr()
  pinia = createPinia()
  setActivePinia(pinia)
})
afterEach(() => {
  wrapper?.unmount()
  uninstallFakeXhr()
  uninstallFakeBridge()
})

describe('profile page', () => {
  it('shows the stored user with the phone regrouped, the placeholder picture and Change disabled', async () => {
    await mountPage()
    expect(bridge.calls.map((c) => c.command)).toEqual(['get_user'])
    expect(['username', 'phone_number', 'first_name', 'last_name', 'email'].map(value)).toEqual([
      'operator',
      '+998 90 123 45 67',
      'Aziz',
      'Karimov',
      'operator@example.com',
    ])
    expect(wrapper.findAll('[data-row] > span.uppercase').map((s) => s.text())).toEqual(['Username', 'Phone Number', 'First Name', 'Last Name', 'Email'])
    expect(field('phone_number').attributes('placeholder')).toBe('+998 ** *** ** **')
    expect(field('phone_number').attributes('data-maska')).toBe('+998 ## ### ## ##')
    expect(wrapper.get('#image-profile').attributes('src')).toBe(avatarPlaceholderUrl)
    expect(changeDisabled()).toBe(true)
    expect(wrapper.findAll('[data-role="warning"]')).toHaveLength(0)
  })

  it('stays empty and silent without a stored user', async () => {
    await mountPage(null)
    expect(wrapper.find('[data-page="profile"]').exists()).toBe(true)
    expect(wrapper.findAll('input')).toHaveLength(0)
    expect(toasts).toEqual([])
  })

  it('enables Change after an edit and disables it again when the edit is undone', async () => {
    await mountPage()
    await field('email').setValue('new@example.com')
    expect(changeDisabled()).toBe(false)
    await field('email').setValue('operator@example.com')
    expect(changeDisabled()).toBe(true)
  })

  it.each([
    ['a Cyrillic last name with a Latin first name', 'last_name', 'Каримов', 'Write the first and last name in the same alphabet'],
    ['a space', 'first_name', 'Aziz Bek', 'A name takes only letters of Uzbek, Russian or English, apostrophes and hyphens'],
    ['a Cyrillic ё in a Latin name', 'last_name', 'Karimovё', 'A name takes only letters of Uzbek, Russian or English, apostrophes and hyphens'],
  ])('marks both name fields for %s, says why and disables Change', async (_, name, text, why) => {
    await mountPage()
    await field(name).setValue(text)
    expect(isMarked('first_name') && isMarked('last_name')).toBe(true)
    expect(hasWarning('first_name') && hasWarning('last_name')).toBe(true)
    expect(wrapper.get('[data-role="name-error"]').text()).toBe(why)
    expect(changeDisabled()).toBe(true)
  })

  it.each([
    ['a hyphen', 'first_name', 'Anna-Maria'],
    ['an Uzbek Latin apostrophe', 'last_name', "O'tkirov"],
  ])('takes a name with %s', async (_, name, text) => {
    await mountPage()
    await field(name).setValue(text)
    expect(isMarked('first_name') || isMarked('last_name')).toBe(false)
    expect(wrapper.find('[data-role="name-error"]').exists()).toBe(false)
    expect(changeDisabled()).toBe(false)
  })

  it('clears the name mark when the edited field is emptied, leaving it marked as empty', async () => {
    await mountPage()
    await field('first_name').setValue('Aziz1')
    expect(isMarked('last_name')).toBe(true)
    await field('first_name').setValue('')
    expect(isMarked('first_name')).toBe(true)
    expect(isMarked('last_name')).toBe(false)
    expect(changeDisabled()).toBe(true)
  })

  it('marks an empty required field', async () => {
    await mountPage()
    await field('username').setValue('')
    expect(isMarked('username')).toBe(true)
    expect(hasWarning('username')).toBe(true)
    expect(changeDisabled()).toBe(true)
  })

  it('keeps the typed number in the shape of the mask', async () => {
    await mountPage()
    await field('phone_number').setValue('+998911112233')
    await flushPromises()
    expect(value('phone_number')).toBe('+998 91 111 22 33')
    await field('phone_number').setValue('+998 91 111 22 33 44')
    expect(value('phone_number')).toBe('+998 91 111 22 33')
    await field('phone_number').setValue('+998 9a1')
    expect(value('phone_number')).toBe('+998 91')
  })

  it('marks an unknown operator code only on leaving the field and clears it on a matching input', async () => {
    await mountPage()
    const phone = field('phone_number')
    await phone.setValue('+998 71 123 45 67')
    expect(changeDisabled()).toBe(true)
    expect(isMarked('phone_number')).toBe(false)
    await phone.trigger('blur')
    expect(isMarked('phone_number')).toBe(true)
    await phone.setValue('+998 71 123 45 6')
    expect(isMarked('phone_number')).toBe(true)
    await phone.setValue('+998 97 123 45 67')
    expect(isMarked('phone_number')).toBe(false)
    expect(changeDisabled()).toBe(false)
  })

  it('puts the prefix into the empty phone field on focus and empties it again on leaving', async () => {
    await mountPage()
    const phone = field('phone_number')
    await phone.setValue('')
    await phone.trigger('focus')
    await flushPromises()
    expect(value('phone_number')).toBe('+998 ')
    await phone.trigger('blur')
    await flushPromises()
    expect(value('phone_number')).toBe('')
    expect(isMarked('phone_number')).toBe(true) // as an empty field
    await phone.setValue('+998 90 123 45 67')
    expect(isMarked('phone_number')).toBe(false)
  })

  it('sends the edited fields as a multipart PATCH and stores the reply', async () => {
    const user = makeUser({ id: 'user 1' })
    wire.route(cloud(user))
    await mountPage(user)
    await field('first_name').setValue('Ali')
    await field('phone_number').setValue('+998 93 765 43 21')
    await changeButton().trigger('click')
    await flushPromises()
    const [req] = patches()
    expect(req.url).toBe('https://cloud.test/users/user%201') // the id as the cloud sent it, not as answered
    expect(req.headers.authorization).toBe('Bearer t1')
    expect([...req.body.keys()]).toEqual(['user'])
    expect(req.body.get('user')).toBe(
      '{"username":"operator","first_name":"Ali","last_name":"Karimov","phone_number":"+998937654321","email":"operator@example.com"}',
    )
    expect(toasts).toEqual([{ kind: 'success', text: 'User data has been successfully changed!', options: undefined }])
    const stored = bridge.calls.find((c) => c.command === 'save_user').args.data
    expect(stored).toMatchObject({ id: 'user 1', first_name: 'Ali', phone_number: '+998937654321' })
    expect(bridge.tables.user[0].first_name).toBe('Ali')
    expect(value('phone_number')).toBe('+998 93 765 43 21')
    // Edits after the save are compared with the reply.
    expect(changeDisabled()).toBe(true)
    await field('first_name').setValue('Aziz')
    expect(changeDisabled()).toBe(false)
  })

  it('leaves the form as the operator left it when the cloud refuses', async () => {
    wire.route(cloud(makeUser(), 422))
    await mountPage()
    await field('last_name').setValue('Valiev')
    await changeButton().trigger('click')
    await flushPromises()
    expect(toasts).toEqual([{ kind: 'error', text: 'Error!', options: undefined }])
    expect(value('last_name')).toBe('Valiev')
    expect(changeDisabled()).toBe(false)
    expect(bridge.calls.map((c) => c.command)).toEqual(['get_user'])
    expect(bridge.tables.user[0].last_name).toBe('Karimov')
  })

  it('does not report a failing save_user after the cloud took the change', async () => {
    wire.route(cloud(makeUser()))
    await mountPage()
    bridge.override('save_user', () => Promise.reject('database unavailable'))
    await field('last_name').setValue('Valiev')
    await changeButton().trigger('click')
    await flushPromises()
    expect(toasts.map((t) => t.kind)).toEqual(['success'])
    expect(value('last_name')).toBe('Valiev')
  })

  it('sends a chosen picture with an unchanged user part, and only the latest choice', async () => {
    wire.route(cloud(makeUser()))
    await mountPage()
    await choosePicture(picture('first.png', 'one'))
    expect(changeDisabled()).toBe(false)
    await choosePicture(picture('second.jpg', 'two', 'image/jpeg'))
    await changeButton().trigger('click')
    await flushPromises()
    const body = patches()[0].body
    expect([...body.keys()]).toEqual(['user', 'avatar'])
    expect(JSON.parse(body.get('user'))).toEqual({
      username: 'operator',
      first_name: 'Aziz',
      last_name: 'Karimov',
      phone_number: '+998901234567',
      email: 'operator@example.com',
    })
    expect([body.get('avatar').name, body.get('avatar').type]).toEqual(['second.jpg', 'image/jpeg'])
    expect(await body.get('avatar').text()).toBe('two')
    // The picture stays pending: Change stays enabled and the next save sends it again.
    expect(changeDisabled()).toBe(false)
    await changeButton().trigger('click')
    await flushPromises()
    expect(patches()[1].body.get('avatar').name).toBe('second.jpg')
  })

  it('ignores a change of the file input that holds no file', async () => {
    await mountPage()
    const input = wrapper.get('#input-file')
    Object.defineProperty(input.element, 'files', { configurable: true, value: [] })
    await input.trigger('change')
    await flushPromises()
    expect(wrapper.get('#image-profile').attributes('src')).toBe(avatarPlaceholderUrl)
    expect(changeDisabled()).toBe(true)
  })

  it('restores the saved values without marks on Cancel, keeping a chosen picture', async () => {
    await mountPage()
    await choosePicture(picture('me.png'))
    await field('first_name').setValue('Aziz1')
    await field('phone_number').setValue('+998 71')
    await field('phone_number').trigger('blur')
    await wrapper.get('[data-role="cancel"]').trigger('click')
    await flushPromises()
    expect(value('first_name')).toBe('Aziz')
    expect(value('phone_number')).toBe('+998 90 123 45 67')
    expect(wrapper.findAll('[data-role="warning"]')).toHaveLength(0)
    expect(wrapper.get('#image-profile').attributes('src')).toMatch(/^data:image\/png/)
    expect(changeDisabled()).toBe(false)
  })

  it('opens the password window through the store flag', async () => {
    await mountPage()
    const states = useStatesStore()
    expect(states.isChangePassword).toBe(false)
    expect(wrapper.get('[data-role="password-button"]').text()).toBe('Change Password')
    await wrapper.get('[data-role="password-button"]').trigger('click')
    expect(states.isChangePassword).toBe(true)
    expect(wrapper.get('#background').classes()).toContain('visible')
  })
})
