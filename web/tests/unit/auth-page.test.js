import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { h } from 'vue'
import { flushPromises, mount } from '@vue/test-utils'
import { createMemoryHistory, createRouter } from 'vue-router'
import { createTranslations } from '@/bootstrap.js'
import AuthPage from '@/pages/auth.vue'
import { TOKEN_KEY } from '@/api/cloud.js'
import { forgetStoreHeldRefusal, storeHeldRefused } from '@/bridge/store-held.js'
import { installFakeXhr, uninstallFakeXhr } from '../stand-ins/fake-xhr.js'
import { installFakeBridge, uninstallFakeBridge } from '../stand-ins/fake-bridge.js'
import { makeCounts, makeDevice, makeRoom, makeUser } from '../stand-ins/fixtures.js'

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

const account = { username: 'operator', password: 'secret' }
const cloudData = { rooms: [makeRoom()], user: makeUser(), counts: makeCounts(), devices: [makeDevice()] }

// Answers like the cloud: the sign-in checks the account, the reads want the issued token.
function cloud(overrides = {}) {
  return (req) => {
    const path = new URL(req.url).pathname
    const key = `${req.method} ${path}`
    if (key in overrides) return overrides[key]
    if (key === 'POST /users/signin') {
      const body = JSON.parse(req.body)
      return body.username === account.username && body.password === account.password
        ? { status: 200, body: { access_token: 't1', token_type: 'bearer' } }
        : { status: 401, body: { detail: 'Invalid username or password' } }
    }
    if (req.headers.authorization !== 'Bearer t1') return { status: 401, body: { detail: 'Not authenticated' } }
    if (key === 'GET /rooms_desktop') return { status: 200, body: cloudData.rooms }
    if (key === 'GET /users/me') return { status: 200, body: cloudData.user }
    if (key === 'GET /counts_devices_cameras_rooms_notifications') return { status: 200, body: cloudData.counts }
    if (key === 'GET /devices') return { status: 200, body: { items: cloudData.devices, total: 1 } }
    return { status: 404, body: { detail: 'Not Found' } }
  }
}

const fivePaths = [
  'POST /users/signin',
  'GET /rooms_desktop',
  'GET /users/me',
  'GET /counts_devices_cameras_rooms_notifications',
  'GET /devices',
]

let wire
let bridge
let router
let wrapper
let online

function setOnline(value) {
  online = value
}

async function mountPage() {
  router = createRouter({
    history: createMemoryHistory(),
    routes: [
      { path: '/auth', component: AuthPage },
      { path: '/watching', component: { render: () => h('div', 'watching') } },
    ],
  })
  router.push('/auth')
  await router.isReady()
  const i18n = createTranslations({ getItem: () => 'en' })
  wrapper = mount(AuthPage, { attachTo: document.body, global: { plugins: [router, i18n] } })
  return wrapper
}

const sent = () => wire.requests.map((r) => `${r.method} ${new URL(r.url).pathname}`)
const commands = () => bridge.calls.map((c) => c.command)
const button = () => wrapper.get('[data-role="sign-in"]')
const inputs = () => ({ username: wrapper.get('input[name="username"]'), password: wrapper.get('input[name="password"]') })

async function type(username, password) {
  await inputs().username.setValue(username)
  await inputs().password.setValue(password)
}

async function signIn(username = account.username, password = account.password) {
  await type(username, password)
  await button().trigger('click')
  await flushPromises()
}

beforeEach(() => {
  localStorage.clear()
  toasts.length = 0
  wire = installFakeXhr()
  bridge = installFakeBridge()
  setOnline(true)
  Object.defineProperty(navigator, 'onLine', { configurable: true, get: () => online })
})
afterEach(() => {
  wrapper?.unmount()
  uninstallFakeXhr()
  uninstallFakeBridge()
  forgetStoreHeldRefusal()
  delete navigator.onLine
})

describe('sign-in form', () => {
  it.each([
    ['', '', true],
    ['operator', '', true],
    ['', 'secret', true],
    [' ', 'secret', false],
    ['operator', ' ', false],
  ])('user name %j and password %j: button disabled %s', async (username, password, disabled) => {
    await mountPage()
    await type(username, password)
    expect(button().element.disabled).toBe(disabled)
  })

  it('shows the captions and placeholders of the language in use', async () => {
    await mountPage()
    expect(button().text()).toBe('Login')
    expect(inputs().username.attributes('placeholder')).toBe('Username')
    expect(inputs().password.attributes('placeholder')).toBe('Password')
  })

  it('flips the password between hidden and shown, and keeps the choice after a failure', async () => {
    await mountPage()
    expect(inputs().password.attributes('type')).toBe('password')
    await wrapper.get('[data-role="eye"]').trigger('click')
    expect(inputs().password.attributes('type')).toBe('text')
    wire.route(cloud())
    await signIn('operator', 'wrong')
    expect(inputs().password.attributes('type')).toBe('text')
  })

  it('signs in on Enter only while the button is enabled', async () => {
    wire.route(cloud())
    await mountPage()
    await inputs().username.setValue('operator')
    await wrapper.get('form').trigger('submit')
    await flushPromises()
    expect(sent()).toEqual([])
    await inputs().password.setValue('secret')
    await wrapper.get('form').trigger('submit')
    await flushPromises()
    expect(sent()).toEqual(fivePaths)
  })
})

describe('online sign-in', () => {
  it('reads the five cloud resources, writes the local copy in order and opens the watching page', async () => {
    wire.route(cloud())
    await mountPage()
    await signIn()
    expect(sent()).toEqual(fivePaths)
    expect(wire.requests.map((r) => r.headers.authorization)).toEqual([undefined, 'Bearer t1', 'Bearer t1', 'Bearer t1', 'Bearer t1'])
    expect(JSON.parse(wire.requests[0].body)).toEqual(account)
    expect(bridge.calls).toEqual([
      { command: 'save_user', args: { data: cloudData.user } },
      { command: 'save_rooms', args: { data: cloudData.rooms } },
      { command: 'save_devices', args: { data: cloudData.devices } },
      { command: 'save_auth_data', args: { data: account } },
      { command: 'save_counts', args: { data: cloudData.counts } },
    ])
    expect(router.currentRoute.value.path).toBe('/watching')
    expect(toasts).toEqual([])
    // The page is left still waiting, with the form as it was.
    expect(button().text()).toBe('Wait')
    expect(button().element.disabled).toBe(true)
    expect(inputs().username.element.value).toBe('operator')
  })

  it('starts each cloud call only when the previous one has answered', async () => {
    await mountPage()
    await type(account.username, account.password)
    await button().trigger('click')
    const answers = cloud()
    for (let i = 0; i < 5; i++) {
      const req = await wire.next()
      await flushPromises()
      expect(wire.requests).toHaveLength(i + 1)
      expect(button().text()).toBe('Wait')
      const a = answers(req)
      req.respond(a.status, a.body)
    }
    await flushPromises()
    expect(sent()).toEqual(fivePaths)
    expect(commands()).toEqual(['save_user', 'save_rooms', 'save_devices', 'save_auth_data', 'save_counts'])
  })

  it('awaits each save command before the next one', async () => {
    wire.route(cloud())
    const gates = {}
    for (const c of ['save_user', 'save_rooms', 'save_devices', 'save_auth_data', 'save_counts']) {
      bridge.override(c, () => new Promise((resolve) => (gates[c] = resolve)))
    }
    await mountPage()
    await signIn()
    for (const [i, c] of ['save_user', 'save_rooms', 'save_devices', 'save_auth_data', 'save_counts'].entries()) {
      expect(commands()).toHaveLength(i + 1)
      expect(commands().at(-1)).toBe(c)
      gates[c](null)
      await flushPromises()
    }
    expect(router.currentRoute.value.path).toBe('/watching')
  })

  // Whichever call is refused, all five are sent and nothing is saved.
  it.each([
    ['the sign-in refuses the credentials', { 'POST /users/signin': { status: 401, body: { detail: 'no' } } }],
    ['the user read answers 204', { 'GET /users/me': { status: 204, body: '' } }],
    ['the devices read answers 201', { 'GET /devices': { status: 201, body: { items: [] } } }],
    ['the sign-in is refused and a read fails on the network', {
      'POST /users/signin': { status: 401, body: { detail: 'no' } },
      'GET /rooms_desktop': 'fail',
    }],
  ])('when %s: the sticky online-auth toast, empty fields, ready again', async (_, overrides) => {
    wire.route(cloud(overrides))
    await mountPage()
    await signIn()
    expect(sent()).toEqual(fivePaths)
    expect(bridge.calls).toEqual([])
    expect(toasts).toEqual([{ kind: 'error', text: 'Invalid password or username!', options: { timeout: false } }])
    // Also when the sign-in itself was answered with a token.
    expect(localStorage.getItem('access-token')).toBeNull()
    expect(inputs().username.element.value).toBe('')
    expect(inputs().password.element.value).toBe('')
    expect(button().text()).toBe('Login')
    expect(button().element.disabled).toBe(true)
    expect(router.currentRoute.value.path).toBe('/auth')
  })

  it('does not fall back to the offline check, and two failures leave two toasts', async () => {
    wire.route(cloud())
    bridge.tables.auth.push({ ...account })
    await mountPage()
    await signIn('operator', 'wrong')
    await signIn('operator', 'wrong again')
    expect(commands()).toEqual([])
    expect(toasts.map((t) => t.text)).toEqual(['Invalid password or username!', 'Invalid password or username!'])
  })

  it('gives up on a cloud that does not answer after one time-out of 3000 ms', async () => {
    vi.useFakeTimers()
    try {
      wire.route(() => undefined)
      await mountPage()
      await type(account.username, account.password)
      await button().trigger('click')
      await vi.advanceTimersByTimeAsync(2999)
      expect(wire.requests).toHaveLength(1)
      expect(commands()).toEqual([])
      await vi.advanceTimersByTimeAsync(1)
      await flushPromises()
      expect(sent()).toEqual(['POST /users/signin'])
      expect(commands()).toEqual(['check_auth'])
      expect(toasts.map((t) => t.text)).toEqual(['Cannot reach the server: https://cloud.test'])
      expect(button().text()).toBe('Login')
    } finally {
      vi.useRealTimers()
    }
  })

  it('stops waiting with the command-failed toast when a save command refuses the cloud data', async () => {
    // A port above 65535 does not decode as a device: the shell refuses save_devices.
    wire.route(cloud({ 'GET /devices': { status: 200, body: { items: [makeDevice({ port: 70000 })], total: 1 } } }))
    await mountPage()
    await signIn()
    expect(commands()).toEqual(['save_user', 'save_rooms', 'save_devices'])
    expect(toasts).toEqual([{ kind: 'error', text: 'The command failed', options: { timeout: false } }])
    expect(button().text()).toBe('Login')
    expect(inputs().username.element.value).toBe('')
    expect(router.currentRoute.value.path).toBe('/auth')
  })

  it('saves what was typed when the button was pressed, even if the fields change while waiting', async () => {
    await mountPage()
    await type(account.username, account.password)
    await button().trigger('click')
    await inputs().password.setValue('typed later')
    const answers = cloud()
    for (let i = 0; i < 5; i++) {
      const req = await wire.next()
      const a = answers(req)
      req.respond(a.status, a.body)
    }
    await flushPromises()
    expect(bridge.calls.find((c) => c.command === 'save_auth_data').args).toEqual({ data: account })
  })
})

describe('sign-in with the cloud out of reach', () => {
  const unreachable = [
    ['the sign-in fails on the network', { 'POST /users/signin': 'fail' }, ['POST /users/signin']],
    ['the sign-in answers 500', { 'POST /users/signin': { status: 500, body: 'boom' } }, ['POST /users/signin']],
    ['the sign-in answers 503', { 'POST /users/signin': { status: 503, body: '' } }, ['POST /users/signin']],
    ['the rooms read answers 500', { 'GET /rooms_desktop': { status: 500, body: 'boom' } }, fivePaths],
    ['the counts read fails on the network', { 'GET /counts_devices_cameras_rooms_notifications': 'fail' }, fivePaths],
  ]

  it.each(unreachable)('when %s: the local copy signs in', async (_, overrides, paths) => {
    wire.route(cloud(overrides))
    bridge.tables.auth.push({ ...account })
    await mountPage()
    await signIn()
    expect(sent()).toEqual(paths)
    expect(bridge.calls).toEqual([{ command: 'check_auth', args: { data: account } }])
    expect(router.currentRoute.value.path).toBe('/watching')
    expect(toasts).toEqual([])
  })

  it.each(unreachable)('when %s and the local copy refuses: cannot reach the server, with its address', async (_, overrides) => {
    wire.route(cloud(overrides))
    bridge.tables.auth.push({ username: 'operator', password: 'kept earlier' })
    await mountPage()
    await signIn()
    expect(commands()).toEqual(['check_auth'])
    expect(toasts).toEqual([{ kind: 'error', text: 'Cannot reach the server: https://cloud.test', options: { timeout: false } }])
    expect(inputs().password.element.value).toBe('')
    expect(button().text()).toBe('Login')
    expect(router.currentRoute.value.path).toBe('/auth')
  })
})

describe('offline sign-in', () => {
  it('opens the watching page when the stored credential matches, without calling the cloud', async () => {
    setOnline(false)
    bridge.tables.auth.push({ ...account })
    await mountPage()
    await signIn()
    expect(bridge.calls).toEqual([{ command: 'check_auth', args: { data: account } }])
    expect(wire.requests).toEqual([])
    expect(router.currentRoute.value.path).toBe('/watching')
    expect(toasts).toEqual([])
  })

  it.each([
    ['a wrong password', [{ ...account }], 'operator', 'wrong'],
    ['another user name', [{ ...account }], 'someone', 'secret'],
    ['no credential stored yet', [], 'operator', 'secret'],
  ])('refuses %s with the sticky offline-auth toast and empty fields', async (_, stored, username, password) => {
    setOnline(false)
    bridge.tables.auth.push(...stored)
    await mountPage()
    await signIn(username, password)
    expect(commands()).toEqual(['check_auth'])
    expect(toasts).toEqual([
      {
        kind: 'error',
        text: 'The user was not found in the local database!\nTry connecting to the Internet to synchronize the system.',
        options: { timeout: false },
      },
    ])
    expect(inputs().username.element.value).toBe('')
    expect(inputs().password.element.value).toBe('')
    expect(button().element.disabled).toBe(true)
    expect(router.currentRoute.value.path).toBe('/auth')
  })

  it('accepts the first stored credential, not the latest', async () => {
    setOnline(false)
    bridge.tables.auth.push({ username: 'operator', password: 'first' }, { username: 'operator', password: 'second' })
    await mountPage()
    await signIn('operator', 'second')
    expect(router.currentRoute.value.path).toBe('/auth')
    await signIn('operator', 'first')
    expect(router.currentRoute.value.path).toBe('/watching')
  })

  it('stops waiting with the command-failed toast when check_auth fails', async () => {
    setOnline(false)
    bridge.override('check_auth', () => Promise.reject('database unavailable'))
    await mountPage()
    await signIn()
    expect(toasts.map((t) => t.text)).toEqual(['The command failed'])
    expect(button().text()).toBe('Login')
  })

  // The window's notice says that another copy holds the local database, in place of this page:
  // no toast beside it, and no token left behind.
  it.each([
    ['check_auth', false],
    ['save_user', true],
  ])('shows no toast when %s is refused because another copy holds the store', async (command, isOnline) => {
    setOnline(isOnline)
    wire.route(cloud())
    bridge.override(command, () =>
      Promise.reject(`command ${command} failed: Db(Tx { reason: "The store is held by another process of the app: x" })`),
    )
    await mountPage()
    await signIn()
    expect(commands()).toEqual([command])
    expect(toasts).toEqual([])
    expect(localStorage.getItem(TOKEN_KEY)).toBeNull()
    expect(storeHeldRefused.value).toBe(true)
    expect(router.currentRoute.value.path).toBe('/auth')
  })

  it('works after an online sign-in wrote the local copy', async () => {
    wire.route(cloud())
    await mountPage()
    await signIn()
    expect(bridge.tables.auth).toEqual([account])
    wrapper.unmount()
    setOnline(false)
    const before = wire.requests.length
    await mountPage()
    await signIn()
    expect(wire.requests).toHaveLength(before)
    expect(router.currentRoute.value.path).toBe('/watching')
  })
})
