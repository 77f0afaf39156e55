import { afterAll, beforeAll, describe, expect, it } from 'vitest'
import { shots, startLiveStand } from '../stand-ins/live-stand.js'
import { makeCamera } from '../stand-ins/fixtures.js'

// Live video end to end: a device stand-in whose signalling socket is answered by a real WebRTC
// stack sending a synthetic picture; the UI makes the offers and the tiles play what arrives.
let stand
let dev
let peer
let tab

beforeAll(async () => {
  stand = await startLiveStand({
    device: { id: 'dev_1', cameras: ['cam_1', 'cam_2'] },
    cameras: [
      makeCamera({ id: 'cam_1', name: 'Gate 1', room_id: 'room_1', device_id: 'dev_1' }),
      makeCamera({ id: 'cam_2', name: 'Gate 2', room_id: 'room_1', device_id: 'dev_1' }),
    ],
  })
  ;({ dev, peer } = stand)
})
afterAll(() => stand?.stop())

const framesOf = (page, id) => page.evaluate((id) => document.getElementById(id)?.videoWidth ?? 0, id)

describe('live video in Chromium', () => {
  it('plays every ticked camera of the device over WebRTC, one socket and one offer per camera', async () => {
    tab = await stand.open()
    const page = tab.page
    await stand.signIn(page)
    await page.waitForSelector('[data-role="watching-panel"]')
    expect(await page.locator('[data-role="camera-item"]').count()).toBe(0)

    await page.click('[data-role="watching-panel"] [data-role="room-select-all"]')
    await page.waitForSelector('[data-role="camera-item"] >> nth=1')
    expect(await page.locator('[data-role="camera-item"]').evaluateAll((tiles) => tiles.map((t) => t.dataset.cameraId))).toEqual(['cam_1', 'cam_2'])

    await page.waitForFunction(() => ['cam_1', 'cam_2'].every((id) => document.getElementById(id)?.videoWidth > 0), null, { timeout: 20000 })
    expect(await framesOf(page, 'cam_1')).toBe(320)
    await page.screenshot({ path: `${shots}watching-live.png` })

    expect(dev.connections.signaler).toBe(1)
    const offers = dev.signals.filter((s) => s.message.SignalOffer).map((s) => s.message.SignalOffer.camera_id)
    expect(offers.sort()).toEqual(['cam_1', 'cam_2'])
    // Candidates the UI gathered before an answer went out after it, each naming the device's peer
    // id. How many were gathered by then depends on timing (later ones are never sent), so only
    // their form is checked here; the unit tests pin the order with fakes.
    const ice = dev.signals.filter((s) => s.message.SignalIce).map((s) => s.message.SignalIce)
    expect(ice.every((c) => c.camera_id === '' && typeof c.peer_id === 'number')).toBe(true)
    // The device side took every frame, the UI's candidates included.
    expect(peer.stderr).not.toContain('failed')
    expect(tab.problems()).toEqual([])
  })

  it('shows the stored stream at once in a tile made later, without a new offer', async () => {
    const page = tab.page
    const offersBefore = dev.signals.filter((s) => s.message.SignalOffer).length
    await page.click('[data-role="watching-panel"] [data-role="camera-row"][data-camera-id="cam_2"]')
    await page.waitForFunction(() => !document.getElementById('cam_2'))
    await page.click('[data-role="watching-panel"] [data-role="camera-row"][data-camera-id="cam_2"]')
    await page.waitForFunction(() => document.getElementById('cam_2')?.videoWidth > 0, null, { timeout: 20000 })
    expect(dev.signals.filter((s) => s.message.SignalOffer).length).toBe(offersBefore)
  })

  it('builds new connections after the device closes the socket and plays again', async () => {
    const page = tab.page
    dev.closeSockets('signaler', 1011)
    await dev.waitFor(() => dev.connections.signaler === 2 && dev.sockets.signaler.size === 1, { attempts: 1000 })
    await dev.waitFor(() => dev.signals.filter((s) => s.message.SignalOffer).length >= 4)
    // The new connection's track replaces the stream: wait until the tile plays a live one again.
    await page.waitForFunction(
      () => {
        const video = document.getElementById('cam_1')
        const track = video?.srcObject?.getVideoTracks?.()[0]
        return video?.videoWidth > 0 && track?.readyState === 'live'
      },
      null,
      { timeout: 20000 },
    )
    expect(tab.console.some((m) => m.type === 'warning' && m.text === 'WebSocket закрыт для устройства: dev_1. Код: 1011')).toBe(true)
  })
})
