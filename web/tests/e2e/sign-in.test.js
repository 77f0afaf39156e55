import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest'
import { existsSync, mkdirSync } from 'node:fs'
import { fileURLToPath } from 'node:url'
import { launchChromium } from '../stand-ins/chromium.js'
import { distDir, startPageServer } from '../stand-ins/page-server.js'
import { startCloud } from '../stand-ins/cloud-server.js'
import { openUi, seedFromTables } from '../stand-ins/ui-page.js'
import { makeDevice } from '../stand-ins/fixtures.js'

// The command bridge here is the fake one; the same runs go against the real native commands once
// the desktop shell carries the UI.
const shots = fileURLToPath(new URL('../../test-results/', import.meta.url))
const account = { username: 'operator', password: 'secret' }
const fivePaths = [
  'POST /users/signin',
  'GET /rooms_desktop',
  'GET /users/me',
  'GET /counts_devices_cameras_rooms_notifications',
  'GET /devices',
]
const saves = ['save_user', 'save_rooms', 'save_devices', 'save_auth_data', 'save_counts']
// What the main layout reads once the watching page opens; the sign-in's own calls come before.
const layoutReads = ['get_devices', 'get_rooms', 'open_hide_left_sidebar', 'get_counts', 'open_hide_right_sidebar']
const signInCalls = async () => (await tab.bridgeCalls()).filter((c) => !layoutReads.includes(c.command))

let pages
let browser
let cloud
let tab

beforeAll(async () => {
  if (!existsSync(`${distDir}/index.html`)) throw new Error(`no built UI in ${distDir}: run "npm run build" first`)
  mkdirSync(shots, { recursive: true })
  pages = await startPageServer()
  browser = await launchChromium()
  cloud = await startCloud({ account })
})
afterAll(async () => {
  await browser?.close()
  await pages?.stop()
  await cloud?.stop()
})
beforeEach(async () => {
  await tab?.close()
  tab = undefined
  cloud.requests.length = 0
  cloud.clearOverrides()
})

const open = (options) => openUi(browser, pages, { cloudUrl: cloud.url, storage: { lang: 'en' }, ...options }).then((t) => (tab = t))
const sent = () => cloud.requests.map((r) => `${r.method} ${r.path}`)
const toastTexts = (kind) => tab.page.locator(`.Vue-Toastification__toast--${kind} .Vue-Toastification__toast-body`).allInnerTexts()
const fieldValues = () => Promise.all(['username', 'password'].map((n) => tab.page.inputValue(`input[name="${n}"]`)))

async function signIn({ username, password }) {
  await tab.page.fill('input[name="username"]', username)
  await tab.page.fill('input[name="password"]', password)
  await tab.page.click('[data-role="sign-in"]')
}

describe('online sign-in in Chromium', () => {
  it('signs in at the cloud, writes the local copy in order and opens the watching page', async () => {
    await open()
    expect(await tab.page.isDisabled('[data-role="sign-in"]')).toBe(true)
    await tab.page.screenshot({ path: `${shots}sign-in-form.png` })
    await signIn(account)
    await tab.page.waitForURL('**/watching')

    expect(sent()).toEqual(fivePaths)
    expect(cloud.requests.map((r) => r.headers.authorization)).toEqual([undefined, ...Array(4).fill('Bearer cloud-token-1')])
    expect(cloud.requests[0].json).toEqual(account)
    expect((await signInCalls()).map((c) => c.command)).toEqual(saves)
    expect((await tab.bridgeCalls()).slice(0, saves.length).map((c) => c.command)).toEqual(saves)
    const tables = await tab.bridgeTables()
    expect(tables.user).toEqual([cloud.state.user])
    expect(tables.room).toEqual(cloud.state.rooms)
    expect(tables.device).toEqual(cloud.state.devices)
    expect(tables.counts).toEqual([cloud.state.counts])
    expect(tables.auth).toEqual([account])
    expect((await tab.storage())['access-token']).toBe('cloud-token-1')
    expect(tab.problems()).toEqual([])
  })

  it('signs in with a fresh token although an earlier run left one behind', async () => {
    await open({ storage: { lang: 'en', 'access-token': 'left-from-earlier-run' } })
    await signIn(account)
    await tab.page.waitForURL('**/watching')
    expect(cloud.requests.map((r) => r.headers.authorization)).toEqual([
      'Bearer left-from-earlier-run',
      ...Array(4).fill('Bearer cloud-token-1'),
    ])
    expect((await tab.storage())['access-token']).toBe('cloud-token-1')
  })

  it('refuses a wrong password with a toast that stays, empty fields and nothing saved', async () => {
    await open()
    await signIn({ username: 'operator', password: 'wrong' })
    await tab.page.waitForSelector('.Vue-Toastification__toast--error')
    expect(await toastTexts('error')).toEqual(['Invalid password or username!'])
    expect(sent()).toEqual(fivePaths)
    expect(await tab.bridgeCalls()).toEqual([])
    expect(await fieldValues()).toEqual(['', ''])
    expect(await tab.page.isDisabled('[data-role="sign-in"]')).toBe(true)
    expect(await tab.page.innerText('[data-role="sign-in"]')).toBe('LOGIN')
    expect(new URL(tab.page.url()).pathname).toBe('/auth')
    expect((await tab.storage())['access-token']).toBeUndefined()
    await tab.page.screenshot({ path: `${shots}sign-in-refused.png`, animations: 'disabled' })
    // A second failure adds a second toast.
    await signIn({ username: 'operator', password: 'wrong again' })
    await tab.page.waitForFunction(() => document.querySelectorAll('.Vue-Toastification__toast--error').length === 2)
    expect(tab.problems()).toEqual([])
  })

  it('stops waiting with the command-failed toast when the local copy refuses the cloud data', async () => {
    cloud.override('GET', '/devices', { status: 200, body: { items: [makeDevice({ port: 70000 })], total: 1 } })
    await open()
    await signIn(account)
    await tab.page.waitForSelector('.Vue-Toastification__toast--error')
    expect(await toastTexts('error')).toEqual(['The command failed'])
    expect((await tab.bridgeCalls()).map((c) => c.command)).toEqual(['save_user', 'save_rooms', 'save_devices'])
    expect(await tab.page.innerText('[data-role="sign-in"]')).toBe('LOGIN')
    expect(new URL(tab.page.url()).pathname).toBe('/auth')
  })

  it('signs in on Enter in the password field', async () => {
    await open()
    await tab.page.fill('input[name="username"]', account.username)
    await tab.page.fill('input[name="password"]', account.password)
    await tab.page.press('input[name="password"]', 'Enter')
    await tab.page.waitForURL('**/watching')
    expect(sent()).toEqual(fivePaths)
  })
})

describe('offline sign-in in Chromium', () => {
  it('works with the local copy an online sign-in wrote, without calling the cloud', async () => {
    await open()
    await signIn(account)
    await tab.page.waitForURL('**/watching')
    const stored = seedFromTables(await tab.bridgeTables())
    await tab.close()
    cloud.requests.length = 0

    await open({ offline: true, seed: stored })
    expect(await tab.page.evaluate(() => navigator.onLine)).toBe(false)
    await signIn(account)
    await tab.page.waitForURL('**/watching')
    expect(await signInCalls()).toEqual([{ command: 'check_auth', args: { data: account } }])
    expect((await tab.bridgeCalls())[0].command).toBe('check_auth')
    expect(cloud.requests).toEqual([])
    expect(tab.problems()).toEqual([])
  })

  it.each([
    ['a wrong password', [account], { username: 'operator', password: 'wrong' }],
    ['no credential stored yet', [], account],
  ])('refuses %s with the two-line offline toast', async (_, auth, typed) => {
    await open({ offline: true, seed: { auth } })
    await signIn(typed)
    await tab.page.waitForSelector('.Vue-Toastification__toast--error')
    expect(await toastTexts('error')).toEqual([
      'The user was not found in the local database!\nTry connecting to the Internet to synchronize the system.',
    ])
    expect(await fieldValues()).toEqual(['', ''])
    expect(await tab.page.isDisabled('[data-role="sign-in"]')).toBe(true)
    expect(cloud.requests).toEqual([])
  })
})
