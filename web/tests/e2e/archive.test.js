import { afterAll, beforeAll, describe, expect, it } from 'vitest'
import { existsSync, mkdirSync } from 'node:fs'
import { fileURLToPath } from 'node:url'
import { launchChromium } from '../stand-ins/chromium.js'
import { distDir, startPageServer } from '../stand-ins/page-server.js'
import { startCloud } from '../stand-ins/cloud-server.js'
import { startDevice } from '../stand-ins/device-server.js'
import { openUi } from '../stand-ins/ui-page.js'
import { deviceAddress, makeCamera, makeCounts, makeDevice, makeRecord, makeRoom } from '../stand-ins/fixtures.js'

// The archive against one device stand-in: the first fetch of today's detections, ticking the
// camera, paging, and the date filter window asking for all images.
const shots = fileURLToPath(new URL('../../test-results/', import.meta.url))
const account = { username: 'operator', password: 'secret' }
// The records are "today's" when built: a run that began in the last minutes of a UTC day waits
// for the next one, so the page cannot ask for a later day than the one they were made in.
const dayTurnMargin = 3 * 60000
let now
const at = (minutesAgo) => new Date(now - minutesAgo * 60000).toISOString()
const untilNextDay = (t) => 86400000 - (t % 86400000)

let pages
let browser
let cloud
let dev
let tab

beforeAll(async () => {
  if (!existsSync(`${distDir}/index.html`)) throw new Error(`no built UI in ${distDir}: run "npm run build" first`)
  if (untilNextDay(Date.now()) < dayTurnMargin) await new Promise((done) => setTimeout(done, untilNextDay(Date.now()) + 1000))
  now = Date.now()
  mkdirSync(shots, { recursive: true })
  pages = await startPageServer()
  browser = await launchChromium()
  // 27 detections and 3 plain images, all within the last minutes of today (UTC).
  const minutes = Math.min(29, new Date(now).getUTCHours() * 60 + new Date(now).getUTCMinutes())
  const records = [
    ...Array.from({ length: 27 }, (_, i) => makeRecord({ camera_id: 'cam_1', fire: 0.9, created_at: at((i * minutes) / 30) })),
    ...Array.from({ length: 3 }, () => makeRecord({ camera_id: 'cam_1', created_at: at(0) })),
  ]
  dev = await startDevice({ id: 'dev_1', cameras: ['cam_1'], records })
  cloud = await startCloud({
    account,
    rooms: [makeRoom({ id: 'room_1', name: 'Hall', cameras: [makeCamera({ id: 'cam_1', name: 'Gate 1', room_id: 'room_1', device_id: 'dev_1' })] })],
    devices: [makeDevice({ id: 'dev_1', ...deviceAddress(dev) })],
    counts: makeCounts({ camera: 1, notification: 27, room: 1, device: 1 }),
  })
}, 60000 + dayTurnMargin)
afterAll(async () => {
  await tab?.close()
  await browser?.close()
  await pages?.stop()
  await cloud?.stop()
  await dev?.stop()
})

describe('archive in Chromium', () => {
  it('fetches today, shows the ticked camera 25 a page and applies all images', async () => {
    tab = await openUi(browser, pages, { cloudUrl: cloud.url, storage: { lang: 'en' } })
    const page = tab.page
    await page.fill('input[name="username"]', account.username)
    await page.fill('input[name="password"]', account.password)
    await page.click('[data-role="sign-in"]')
    await page.waitForURL('**/watching')
    await dev.waitFor(() => dev.requests.some((r) => r.path === '/desktop/notification'))
    await page.click('a[href="/archive"]')
    await page.waitForSelector('[data-page="archive"]')
    await page.waitForSelector('[data-role="archive-panel"]')
    await page.click('[data-role="archive-panel"] [data-role="room-select-all"]')
    await page.waitForSelector('[data-role="archive-card"]')
    expect(await page.locator('[data-role="archive-card"]').count()).toBe(25)
    expect(await page.locator('.number-buttons').count()).toBe(2)
    expect(await page.locator('[data-role="archive-caption"]').first().innerText()).toContain('Gate 1')
    await page.waitForFunction(() => [...document.querySelectorAll('[data-role="archive-card"] img')].every((i) => i.complete && i.naturalWidth > 0))
    await page.screenshot({ path: `${shots}archive-page-1.png` })

    await page.locator('.number-buttons').nth(1).click()
    await page.waitForFunction(() => document.querySelectorAll('[data-role="archive-card"]').length === 2)

    await page.click('[data-role="button-filters"]')
    await page.waitForSelector('[data-role="archive-filter"][data-shown="true"]')
    // The panel slides up for half a second; a click aimed while it moves can land beside its target.
    await page.waitForFunction(() => document.querySelector('[data-role="archive-filter-panel"]').getAnimations().length === 0)
    await page.click('[data-role="kind-1"]')
    await page.click('[data-role="filter-apply"]')
    await dev.waitFor(() => dev.requests.some((r) => r.path === '/desktop/image_with_notifications'))
    await page.waitForFunction(() => document.querySelectorAll('.number-buttons').length === 2 && document.querySelectorAll('[data-role="archive-card"]').length === 25)
    await page.screenshot({ path: `${shots}archive-filter.png` })
    await page.mouse.click(5, 5)
    await page.waitForSelector('[data-role="archive-filter"][data-shown="false"]', { state: 'attached' })
    await page.click('a[href="/archive"]')
    expect(await page.locator('[data-role="button-filters"] [data-role="dot"]').count()).toBe(1)
    const req = dev.requests.find((r) => r.path === '/desktop/image_with_notifications')
    expect(req.headers.authorization).toBe(deviceAddress(dev).token)
  })

  it('keeps the column choice of the archive across a reload, apart from the watching grid\u2019s', async () => {
    const page = tab.page
    await page.click('[data-role="archive-panel"] [data-role="columns-2"]')
    await page.waitForFunction(() => document.querySelector('[data-role="archive-grid"]').classList.contains('grid-cols-1'))
    expect(await tab.storage()).toMatchObject({ 'a-grid-cols': 'grid-cols-1', 'a-translate-x': 'translate-x-[10.2rem]' })
    expect((await tab.storage())['w-grid-cols']).toBeUndefined()
    await page.screenshot({ path: `${shots}archive-one-column.png` })
    await page.reload()
    await page.waitForSelector('[data-role="archive-panel"] [data-role="columns-highlight"]', { state: 'attached' })
    expect(await page.$eval('[data-role="archive-panel"] [data-role="columns-highlight"]', (el) => el.dataset.position)).toBe('translate-x-[10.2rem]')
    expect(await page.$eval('[data-role="watching-panel"] [data-role="columns-highlight"]', (el) => el.dataset.position)).toBe('translate-x-[5.2rem]')
  })
})
