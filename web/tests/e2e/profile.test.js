import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest'
import { existsSync, mkdirSync } from 'node:fs'
import { fileURLToPath } from 'node:url'
import { launchChromium } from '../stand-ins/chromium.js'
import { distDir, startPageServer } from '../stand-ins/page-server.js'
import { startCloud } from '../stand-ins/cloud-server.js'
import { openUi } from '../stand-ins/ui-page.js'
import { makeUser } from '../stand-ins/fixtures.js'
import { encodePng } from '../../tools/png.js'

// Against the fake command bridge; the real native commands take its place with the desktop shell.
const shots = fileURLToPath(new URL('../../test-results/', import.meta.url))
// An id outside the plain form, so the local copy answers it in brackets.
const user = makeUser({ id: 'user 1' })

let pages
let browser
let cloud
let tab

beforeAll(async () => {
  if (!existsSync(`${distDir}/index.html`)) throw new Error(`no built UI in ${distDir}: run "npm run build" first`)
  mkdirSync(shots, { recursive: true })
  pages = await startPageServer()
  browser = await launchChromium()
})
afterAll(async () => {
  await browser?.close()
  await pages?.stop()
  await cloud?.stop()
})
beforeEach(async () => {
  await tab?.close()
  tab = undefined
  await cloud?.stop()
  cloud = await startCloud({ user })
})

const open = (path, options = {}) =>
  openUi(browser, pages, {
    path,
    cloudUrl: cloud.url,
    seed: { user },
    storage: { lang: 'en', 'access-token': 'cloud-token-1' },
    ...options,
  }).then((t) => (tab = t))

const field = (name) => tab.page.locator(`input[data-field="${name}"]`)
const toastTexts = (kind) => tab.page.locator(`.Vue-Toastification__toast--${kind} .Vue-Toastification__toast-body`).allInnerTexts()
const patches = () => cloud.requests.filter((r) => r.method === 'PATCH')

function png() {
  const px = Buffer.alloc(4 * 4 * 4, 0x80)
  return encodePng(4, 4, px)
}

describe('profile page in Chromium', () => {
  it('shows the local copy, edits it through the cloud and stores the reply', async () => {
    await open('/profile/')
    await field('username').waitFor()
    await tab.page.waitForFunction(() => document.querySelector('input[data-field="username"]').value !== '')
    expect(await field('phone_number').inputValue()).toBe('+998 90 123 45 67')
    expect(await tab.page.isDisabled('[data-role="change"]')).toBe(true)

    // Typed digits take the shape of the mask, starting from the prefix the focus puts in.
    await field('phone_number').fill('')
    await field('email').click()
    await field('phone_number').click()
    expect(await field('phone_number').inputValue()).toBe('+998 ')
    await field('phone_number').pressSequentially('931112233')
    expect(await field('phone_number').inputValue()).toBe('+998 93 111 22 33')
    await field('first_name').fill('Ali')
    await tab.page.setInputFiles('#input-file', { name: 'me.png', mimeType: 'image/png', buffer: png() })
    await tab.page.waitForFunction(() => document.querySelector('#image-profile').src.startsWith('data:image/png'))
    await tab.page.screenshot({ path: `${shots}profile-edited.png` })

    await tab.page.click('[data-role="change"]')
    await tab.page.waitForSelector('.Vue-Toastification__toast--success')
    expect(await toastTexts('success')).toEqual(['User data has been successfully changed!'])

    const [req] = patches()
    expect(req.path).toBe('/users/user%201')
    expect(req.headers.authorization).toBe('Bearer cloud-token-1')
    expect(req.headers['content-type']).toMatch(/^multipart\/form-data; boundary=/)
    expect(req.parts.map((p) => [p.name, p.filename ?? null, p.contentType ?? null])).toEqual([
      ['user', null, null],
      ['avatar', 'me.png', 'image/png'],
    ])
    expect(req.parts[0].text).toBe(
      '{"username":"operator","first_name":"Ali","last_name":"Karimov","phone_number":"+998931112233","email":"operator@example.com"}',
    )
    expect(req.parts[1].data.equals(png())).toBe(true)

    await tab.page.waitForFunction(() => window.__TOLVANE_BRIDGE__.calls.some((c) => c.command === 'save_user'))
    const tables = await tab.bridgeTables()
    expect(tables.user).toEqual([{ ...user, first_name: 'Ali', phone_number: '+998931112233' }])
    expect(await field('phone_number').inputValue()).toBe('+998 93 111 22 33')
    // The chosen picture stays pending, so the form still counts as changed.
    expect(await tab.page.isDisabled('[data-role="change"]')).toBe(false)
    expect(tab.problems()).toEqual([])
  })

  it('marks invalid fields, keeps Change disabled and restores everything on Cancel', async () => {
    await open('/profile/')
    await tab.page.waitForFunction(() => document.querySelector('input[data-field="username"]')?.value === 'operator')
    await field('last_name').fill('Каримов')
    await field('phone_number').fill('+998 71 123 45 67')
    await field('email').click()
    expect(await tab.page.locator('[data-role="warning"]').count()).toBe(3)
    expect(await tab.page.isDisabled('[data-role="change"]')).toBe(true)
    await tab.page.screenshot({ path: `${shots}profile-marked.png`, animations: 'disabled' })
    await tab.page.click('[data-role="cancel"]')
    expect(await field('last_name').inputValue()).toBe('Karimov')
    expect(await field('phone_number').inputValue()).toBe('+998 90 123 45 67')
    expect(await tab.page.locator('[data-role="warning"]').count()).toBe(0)
    expect(patches()).toEqual([])
  })

  it('shows the error toast and keeps the edits when the cloud refuses', async () => {
    cloud.override('PATCH', /^\/users\//, { status: 500, body: { detail: 'down' } })
    await open('/profile/')
    await tab.page.waitForFunction(() => document.querySelector('input[data-field="username"]')?.value === 'operator')
    await field('email').fill('new@example.com')
    await tab.page.click('[data-role="change"]')
    await tab.page.waitForSelector('.Vue-Toastification__toast--error')
    expect(await toastTexts('error')).toEqual(['Error!'])
    expect(await field('email').inputValue()).toBe('new@example.com')
    // Nothing is saved: the only other calls are the main layout's reads.
    const layoutReads = ['get_devices', 'get_rooms', 'open_hide_left_sidebar', 'get_counts', 'open_hide_right_sidebar']
    expect((await tab.bridgeCalls()).map((c) => c.command).filter((c) => !layoutReads.includes(c))).toEqual(['get_user'])
  })
})

describe('password change window in Chromium', () => {
  const panelShown = () => tab.page.evaluate(() => getComputedStyle(document.querySelector('#background')).visibility === 'visible')
  const errorUnder = () => tab.page.locator('[data-role="error"]').evaluateAll((ps) => ps.map((p) => p.previousElementSibling.id))

  it('changes the password at the cloud after a refused attempt', async () => {
    await open('/profile/')
    await tab.page.click('[data-role="password-button"]')
    await tab.page.locator('#old-password').waitFor({ state: 'visible' })
    expect(await panelShown()).toBe(true)

    await tab.page.fill('#old-password', 'wrong')
    await tab.page.fill('#new-password', 'n1')
    await tab.page.fill('#confirm-new-password', 'n2')
    expect(await errorUnder()).toEqual([])
    await tab.page.click('#old-password')
    expect(await errorUnder()).toEqual(['confirm-new-password'])
    expect(await tab.page.isDisabled('[data-role="save"]')).toBe(true)

    await tab.page.fill('#confirm-new-password', 'n1')
    expect(await errorUnder()).toEqual([])
    await tab.page.click('[data-role="save"]')
    await tab.page.waitForSelector('.Vue-Toastification__toast--error')
    expect(await errorUnder()).toEqual(['old-password'])
    await tab.page.screenshot({ path: `${shots}password-refused.png` })

    await tab.page.fill('#old-password', 'secret')
    await tab.page.click('[data-role="save"]')
    await tab.page.waitForSelector('.Vue-Toastification__toast--success')
    expect(await toastTexts('success')).toEqual(['The password has been successfully changed!'])
    expect(await errorUnder()).toEqual([])
    expect(cloud.state.account.password).toBe('n1')
    const puts = cloud.requests.filter((r) => r.method === 'PUT')
    expect(puts.map((r) => [r.path, r.headers.authorization, r.body])).toEqual([
      ['/users/change_password', 'Bearer cloud-token-1', '{"actual_password":"wrong","password":"n1","confirm_password":"n1"}'],
      ['/users/change_password', 'Bearer cloud-token-1', '{"actual_password":"secret","password":"n1","confirm_password":"n1"}'],
    ])
    // The offline sign-in takes the new password from now on, and the window has closed.
    expect((await tab.bridgeCalls()).filter((c) => c.command === 'save_auth_data').map((c) => c.args)).toEqual([
      { data: { username: 'operator', password: 'n1' } },
    ])
    await tab.page.waitForFunction(() => getComputedStyle(document.querySelector('#background')).visibility === 'hidden')
    expect(tab.problems()).toEqual([])
  })

  it('closes on the dark area keeping the fields, and empties them on Cancel', async () => {
    await open('/profile/')
    await tab.page.click('[data-role="password-button"]')
    await tab.page.locator('#old-password').waitFor({ state: 'visible' })
    await tab.page.fill('#old-password', 'typed')
    await tab.page.click('[data-role="panel"] h2')
    expect(await panelShown()).toBe(true)
    await tab.page.mouse.click(40, 40)
    await tab.page.waitForFunction(() => getComputedStyle(document.querySelector('#background')).visibility === 'hidden')
    await tab.page.click('[data-role="password-button"]')
    await tab.page.locator('#old-password').waitFor({ state: 'visible' })
    expect(await tab.page.inputValue('#old-password')).toBe('typed')
    await tab.page.press('#old-password', 'Enter')
    await tab.page.click('#background [data-role="cancel"]')
    await tab.page.waitForFunction(() => getComputedStyle(document.querySelector('#background')).visibility === 'hidden')
    expect(await tab.page.inputValue('#old-password')).toBe('')
    expect(cloud.requests.filter((r) => r.method === 'PUT')).toEqual([])
  })
})

describe('settings page in Chromium', () => {
  it('switches the language at once and starts in it after a reload', async () => {
    await open('/settings', { storage: {} })
    await tab.page.click('[data-role="language-button"]')
    expect(await tab.page.locator('[role="menuitem"]').allInnerTexts()).toEqual(['Узбекский', 'Английский'])
    await tab.page.click('[role="menuitem"][data-lang="en"]')
    expect(await tab.page.innerText('[data-role="language-button"]')).toBe('English')
    expect(await tab.page.locator('[role="menuitem"]').allInnerTexts()).toEqual(['Uzbek', 'Russian'])
    expect((await tab.storage()).lang).toBe('en')
    await tab.page.screenshot({ path: `${shots}settings-english.png`, animations: 'disabled' })
    await tab.page.reload()
    await tab.page.locator('[data-role="language-button"]').waitFor()
    expect(await tab.page.innerText('[data-page="settings"]')).toContain('Language')
  })
})
