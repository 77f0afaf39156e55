import { afterAll, beforeAll, describe, expect, it } from 'vitest'
import { shots, startLiveStand } from '../stand-ins/live-stand.js'
import { makeCamera, makeRecord } from '../stand-ins/fixtures.js'

// The camera page against a device stand-in with live video: the large video, the image strip
// paged on scrolling, a snapshot, and the controls in the right sidebar (status, restart, the
// recognizer switch, the pan-tilt-zoom pad).
const now = Date.now()

let stand
let dev
let tab

beforeAll(async () => {
  // 25 images of cam_1, newest first, 10 a page: three pages.
  const records = Array.from({ length: 25 }, (_, i) =>
    makeRecord({ camera_id: 'cam_1', fire: i % 2 ? 0.8 : undefined, created_at: new Date(now - i * 60000).toISOString() }),
  )
  stand = await startLiveStand({
    device: { id: 'dev_1', cameras: ['cam_1'], records, pageSize: 10, recognizer: { cam_1: false } },
    cameras: [makeCamera({ id: 'cam_1', name: 'Gate 1', room_id: 'room_1', device_id: 'dev_1', is_ptz: true, ip_address: '192.0.2.10', port: 554, login_password: ['admin', 'secret'] })],
  })
  ;({ dev } = stand)
})
afterAll(() => stand?.stop())

const stripRequests = () => dev.requests.filter((r) => r.path === '/api/image_with_notifications')
const toastTexts = (kind) => tab.page.locator(`.Vue-Toastification__toast--${kind} .Vue-Toastification__toast-body`).allInnerTexts()

describe('camera page in Chromium', () => {
  it('opens from a tile with the live video, the first page of the strip and the camera\u2019s information', async () => {
    tab = await stand.open()
    const page = tab.page
    await stand.signIn(page)
    await page.click('[data-role="watching-panel"] [data-role="room-select-all"]')
    await page.click('[data-role="camera-item"] [data-role="camera-header"]')
    await page.waitForURL('**/watching/camera/cam_1')
    await page.waitForSelector('[data-role="strip-entry"]')
    expect(await page.locator('[data-role="strip-entry"]').count()).toBe(10)
    expect(stripRequests().map((r) => r.query)).toEqual([{ offset: '0', camera_id: 'cam_1' }])
    await page.waitForFunction(() => document.getElementById('cam_1')?.videoWidth > 0, null, { timeout: 20000 })

    const info = await page.locator('[data-role="camera-information"] [data-role="info-value"]').allInnerTexts()
    expect(info).toEqual(['Gate 1', '192.0.2.10', '554', 'admin'])
    expect(dev.requests.some((r) => r.method === 'GET' && r.path === '/api/camera/cam_1/status' && r.headers.authorization === dev.token)).toBe(true)
    expect(await page.locator('[data-role="recognizer-label"]').innerText()).toBe('Disabled')
    expect(await page.locator('[data-role="joystick"]').count()).toBe(1)
    await page.screenshot({ path: `${shots}camera-page.png` })
  })

  it('fetches the next pages on scrolling to the end of the strip, once each, then stops', async () => {
    const page = tab.page
    // Scrolls only once the new entries have widened the strip (a scroll that moves nothing fires
    // no scroll event) and their images have loaded: an image landing between the scroll and its
    // event widens the strip again, and the page then finds itself short of the end.
    const scrollToEnd = async () => {
      await page.waitForFunction(() => {
        const strip = document.getElementById('i-2')
        const loaded = [...strip.querySelectorAll('img')].every((img) => img.complete && img.naturalWidth > 0)
        return loaded && strip.scrollWidth - strip.clientWidth - strip.scrollLeft > 2
      })
      await page.$eval('#i-2', (strip) => strip.scrollTo({ left: strip.scrollWidth }))
    }
    await scrollToEnd()
    await page.waitForFunction(() => document.querySelectorAll('[data-role="strip-entry"]').length === 20)
    await scrollToEnd()
    await page.waitForFunction(() => document.querySelectorAll('[data-role="strip-entry"]').length === 25)
    // The third page answers next_page 3 of 3: that page is asked for too, and comes back empty
    // with next_page 4, which ends the paging.
    await scrollToEnd()
    await dev.waitFor(() => stripRequests().length === 4)
    await page.waitForTimeout(300)
    await page.$eval('#i-2', (strip) => strip.dispatchEvent(new Event('scroll')))
    await page.$eval('#i-2', (strip) => strip.dispatchEvent(new Event('scroll')))
    await page.waitForTimeout(300)
    expect(stripRequests().map((r) => r.query.offset)).toEqual(['0', '1', '2', '3'])
    expect(await page.locator('[data-role="strip-entry"]').count()).toBe(25)
  })

  it('puts a snapshot at the head of the strip', async () => {
    const page = tab.page
    await page.click('[data-page="camera"] [data-role="camera-snapshot"]')
    await page.waitForFunction(() => document.querySelectorAll('[data-role="strip-entry"]').length === 26)
    const first = await page.locator('[data-role="strip-entry"] img').first().getAttribute('src')
    expect(first).toBe(`http://127.0.0.1:${dev.port}/media/image/dev_1_photo_1`)
    await page.waitForSelector('.Vue-Toastification__toast--success')
    expect(await page.locator('.Vue-Toastification__toast--success').innerText()).toContain('The photo has been saved to the archive!')
  })

  it('switches the recognizer on and off with its toasts and label', async () => {
    const page = tab.page
    await page.click('[data-role="camera-recognizer"]')
    await page.waitForFunction(() => document.querySelector('[data-role="recognizer-label"]').innerText === 'Enabled')
    expect(dev.state.recognizer.cam_1).toBe(true)
    await page.click('[data-role="camera-recognizer"]')
    await page.waitForFunction(() => document.querySelector('[data-role="recognizer-label"]').innerText === 'Disabled')
    expect(dev.state.recognizer.cam_1).toBe(false)
    expect(await toastTexts('info')).toEqual(['AI disabled', 'AI connected'])
    const puts = dev.requests.filter((r) => r.method === 'PUT' && /recognizer$/.test(r.path)).map((r) => [r.path, r.headers.authorization])
    expect(puts).toEqual([
      ['/cmd/camera/cam_1/Ctrl/active_recognizer', dev.token],
      ['/cmd/camera/cam_1/Ctrl/deactive_recognizer', dev.token],
    ])
  })

  it('restarts the camera: the restart command, a new offer for it and the video playing again', async () => {
    const page = tab.page
    const offers = () => dev.signals.filter((s) => s.message.SignalOffer).length
    const before = offers()
    await page.click('[data-role="camera-restart"]')
    await page.waitForFunction(() => [...document.querySelectorAll('.Vue-Toastification__toast--info')].some((t) => t.innerText.includes('successfully restarted')))
    expect(dev.requests.filter((r) => r.method === 'PUT' && r.path === '/cmd/camera/cam_1/Ctrl/restart')).toHaveLength(1)
    expect(offers()).toBe(before + 1)
    expect(await page.locator('[data-role="camera-restart"]').isEnabled()).toBe(true)
    await page.waitForFunction(
      () => {
        const video = document.getElementById('cam_1')
        return video?.videoWidth > 0 && video.srcObject?.getVideoTracks()[0]?.readyState === 'live'
      },
      null,
      { timeout: 20000 },
    )
  })

  it('moves the camera while a control is held and stops at the release', async () => {
    const page = tab.page
    const up = page.locator('[data-role="ptz-up"]')
    await up.hover()
    await page.mouse.down()
    await dev.waitFor(() => dev.state.ptz.length === 1)
    await page.mouse.up()
    await dev.waitFor(() => dev.state.ptz.length === 2)
    await page.locator('[data-role="ptz-zoomout"]').hover()
    await page.mouse.down()
    await page.mouse.up()
    await dev.waitFor(() => dev.state.ptz.length === 4)
    expect(dev.state.ptz).toEqual([
      { camera_id: 'cam_1', move: 'up' },
      { camera_id: 'cam_1', move: 'stop-ptz' },
      { camera_id: 'cam_1', move: 'zoomout' },
      { camera_id: 'cam_1', move: 'stop-ptz' },
    ])
    expect(tab.problems()).toEqual([])
  })
})
