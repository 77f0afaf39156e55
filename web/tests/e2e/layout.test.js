import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest'
import { existsSync, mkdirSync } from 'node:fs'
import { fileURLToPath } from 'node:url'
import { launchChromium } from '../stand-ins/chromium.js'
import { distDir, startPageServer } from '../stand-ins/page-server.js'
import { startCloud } from '../stand-ins/cloud-server.js'
import { startDevice } from '../stand-ins/device-server.js'
import { openUi } from '../stand-ins/ui-page.js'
import { deviceAddress, makeCamera, makeCounts, makeDevice, makeRecord, makeRoom } from '../stand-ins/fixtures.js'

// The main layout after an online sign-in, against one device stand-in: its notification socket,
// the detection toast with the alarm, the header banner, the notification list with its viewer,
// and the sign-out.
const shots = fileURLToPath(new URL('../../test-results/', import.meta.url))
const account = { username: 'operator', password: 'secret' }

let pages
let browser
let cloud
let dev
let tab

beforeAll(async () => {
  if (!existsSync(`${distDir}/index.html`)) throw new Error(`no built UI in ${distDir}: run "npm run build" first`)
  mkdirSync(shots, { recursive: true })
  pages = await startPageServer()
  browser = await launchChromium()
  dev = await startDevice({ id: 'dev_1', cameras: ['cam_1'] })
  cloud = await startCloud({
    account,
    rooms: [makeRoom({ id: 'room_1', name: 'Hall', cameras: [makeCamera({ id: 'cam_1', name: 'Gate 1', room_id: 'room_1', device_id: 'dev_1' })] })],
    devices: [makeDevice({ id: 'dev_1', ...deviceAddress(dev) })],
    counts: makeCounts({ camera: 1, notification: 42, room: 1, device: 1 }),
  })
})
afterAll(async () => {
  await browser?.close()
  await pages?.stop()
  await cloud?.stop()
  await dev?.stop()
})
afterEach(async () => {
  await tab?.close()
  tab = undefined
})

// Records every media element the page plays or pauses, so the test can read the alarm's state.
function watchMedia(page) {
  return page.evaluate(() => {
    window.__media = []
    for (const name of ['play', 'pause']) {
      const original = HTMLMediaElement.prototype[name]
      HTMLMediaElement.prototype[name] = function (...args) {
        if (!window.__media.includes(this)) window.__media.push(this)
        return original.apply(this, args)
      }
    }
  })
}
const alarm = () =>
  tab.page.evaluate(() => {
    const sound = window.__media.find((m) => m.src.endsWith('/alarm-beeps.mp3'))
    return sound ? { paused: sound.paused, src: new URL(sound.src).pathname } : null
  })
const toastTexts = () => tab.page.locator('.Vue-Toastification__toast--error .Vue-Toastification__toast-body').allInnerTexts()

async function signIn() {
  tab = await openUi(browser, pages, { cloudUrl: cloud.url, storage: { lang: 'en' } })
  await watchMedia(tab.page)
  await tab.page.fill('input[name="username"]', account.username)
  await tab.page.fill('input[name="password"]', account.password)
  await tab.page.click('[data-role="sign-in"]')
  await tab.page.waitForURL('**/watching')
  await tab.page.waitForSelector('[data-role="left-sidebar"]')
  await tab.page.waitForSelector('[data-role="right-sidebar"][data-open="true"]')
  await dev.waitForSockets('notification', 1)
}

describe('main layout in Chromium', () => {
  it('loads the local copy, opens one notification socket and shows both sidebars with the counts', async () => {
    const before = dev.connections.notification
    await signIn()
    expect(dev.connections.notification - before).toBe(1)
    const reads = (await tab.bridgeCalls()).map((c) => c.command).slice(5)
    expect(reads).toEqual(['get_devices', 'get_rooms', 'open_hide_left_sidebar', 'get_counts', 'open_hide_right_sidebar'])
    const cards = await tab.page.locator('[data-role="counts-card"]').evaluateAll((els) => els.map((e) => e.innerText.replace(/\s+/g, ' ').trim()))
    expect(cards).toEqual(['1 cameras', '42 photos', '1 rooms', '1 devices'])
    const nav = await tab.page.locator('[data-role="nav-entry"]').evaluateAll((els) => els.map((e) => [e.innerText.trim(), e.dataset.current]))
    expect(nav).toEqual([
      ['PROFILE', 'false'],
      ['WATCHING', 'true'],
      ['ARCHIVE', 'false'],
      ['SETTINGS', 'false'],
    ])
    const logged = tab.console.map((m) => m.text)
    expect(logged.filter((text) => /loaded|blet/.test(text))).toEqual(['devices loaded', 'rooms loaded', 'all loaded', 'default layout blet'])
    expect(logged).toContain('Соединение установлено')
    await tab.page.screenshot({ path: `${shots}layout.png`, animations: 'disabled' })

    // Both toggles go through the native flags, which the next layout starts from.
    await tab.page.click('[data-role="left-sidebar-toggle"]')
    await tab.page.click('[data-role="right-sidebar-toggle"]')
    await tab.page.waitForSelector('[data-role="left-sidebar"][data-open="false"]')
    await tab.page.waitForSelector('[data-role="right-sidebar"][data-open="false"]')
    expect(await tab.page.evaluate(() => window.__TOLVANE_BRIDGE__.sidebars)).toEqual({ left: false, right: false })
    await tab.page.waitForFunction(() => document.querySelector('[data-role="left-sidebar"]').getBoundingClientRect().width < 60)
    await tab.page.screenshot({ path: `${shots}layout-closed.png` })
    expect(tab.problems()).toEqual([])
  })

  it('raises the toast, the alarm, the banner and the list for a pushed detection; the viewer draws its boxes', async () => {
    await signIn()
    expect(await tab.page.locator('[data-role="fire-banner"]').count()).toBe(0)
    const record = makeRecord({ camera_id: 'cam_1', fire: 0.87654, smoke: 0.3 })
    dev.notify(record)

    await tab.page.waitForSelector('.Vue-Toastification__toast--error')
    expect(await toastTexts()).toEqual(['Room: Hall\nCamera: Gate 1'])
    await tab.page.waitForFunction(() => window.__media.some((m) => m.src.endsWith('/alarm-beeps.mp3') && !m.paused))
    expect(await alarm()).toEqual({ paused: false, src: '/alarm-beeps.mp3' })
    expect(await tab.page.innerText('[data-role="fire-banner"]')).toBe('FIRE DETECTED')
    const image = tab.page.locator('#i-0 img')
    expect(await image.count()).toBe(1)
    expect(await image.getAttribute('src')).toBe(`${dev.url}/media/image/${record.image_id}`)
    expect(await image.getAttribute('crossorigin')).toBe('anonymous')
    await tab.page.screenshot({ path: `${shots}layout-detection.png`, animations: 'disabled' })

    // The viewer learns the new image 1500 ms after the list changed.
    await image.evaluate((img) => img.decode())
    await tab.page.waitForFunction(() => document.getElementById('i-0').viewer?.images?.length === 1)
    await image.click()
    await tab.page.waitForFunction(() => document.querySelector('.viewer-canvas img')?.src.startsWith('data:image/png'))
    const expected = await tab.page.evaluate(
      (at) => `Camera: Gate 1 \u2800\u2800 Date: ${new Date(at).toLocaleDateString('ru-RU')} \u2800\u2800 Time: ${new Date(at).toLocaleTimeString('ru-RU').slice(0, 5)} \u2800\u2800 Fire 87.65% \u2800\u2800 Smoke 30.00%`,
      record.created_at,
    )
    expect(await tab.page.textContent('.viewer-title')).toBe(expected)
    // Fire boxes are green: the canvas holds the box's top edge at the record's corner (100, 50).
    const edge = await tab.page.evaluate(() => [...document.getElementById('c-0').getContext('2d').getImageData(120, 50, 1, 1).data])
    expect(edge.slice(0, 3)).toEqual([0, 255, 25])
    await tab.page.screenshot({ path: `${shots}layout-viewer.png`, animations: 'disabled' })
    await tab.page.keyboard.press('Escape')

    // Closing the one toast pauses the sound and ends the alarm state.
    await tab.page.click('.Vue-Toastification__toast--error .Vue-Toastification__close-button')
    await tab.page.waitForSelector('[data-role="fire-banner"]', { state: 'detached' })
    expect((await alarm()).paused).toBe(true)
    // The list stays until "Hide".
    expect(await tab.page.locator('#i-0 img').count()).toBe(1)
    await tab.page.click('[data-role="hide-notifications"]')
    await tab.page.waitForSelector('[data-role="notification-list"]', { state: 'hidden' })
    expect(tab.problems()).toEqual([])
  })

  it('signs out closing the socket and silencing the alarm', async () => {
    await signIn()
    dev.notify(makeRecord({ camera_id: 'cam_1', fire: 0.5 }))
    await tab.page.waitForFunction(() => window.__media.some((m) => m.src.endsWith('/alarm-beeps.mp3') && !m.paused))
    const calls = (await tab.bridgeCalls()).length

    await tab.page.click('[data-role="sign-out"]')
    await tab.page.waitForURL('**/auth')
    await dev.waitFor(() => dev.sockets.notification.size === 0)
    expect((await alarm()).paused).toBe(true)
    // The token and the rest go; the operator's language stays.
    expect(await tab.storage()).toEqual({ lang: 'en' })
    expect((await tab.bridgeCalls()).length).toBe(calls)
    // The detection toast raised before stays for the operator to close.
    expect(await tab.page.locator('.Vue-Toastification__toast--error').count()).toBe(1)
    expect(tab.problems()).toEqual([])
  })
})
