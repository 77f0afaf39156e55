// The stand set-up of the live-video browser tests: the built UI served, a Chromium, one device
// stand-in whose signalling socket a real WebRTC peer answers, and a cloud with one room "Hall" of
// that device's cameras. Each test file starts one in beforeAll and stops it in afterAll.
//
//   const stand = await startLiveStand({ device: { id: 'dev_1', cameras: ['cam_1'] }, cameras: [makeCamera({ … })] })
//   const tab = await stand.open()                  // a tab on the sign-in page, English, no STUN reach
//   await stand.signIn(tab.page)                     // lands on the watching page
//   await stand.stop()
import { existsSync, mkdirSync } from 'node:fs'
import { fileURLToPath } from 'node:url'
import { launchChromium } from './chromium.js'
import { distDir, startPageServer } from './page-server.js'
import { startCloud } from './cloud-server.js'
import { startDevice } from './device-server.js'
import { attachWebRtcPeer } from './webrtc-peer.js'
import { openUi } from './ui-page.js'
import { deviceAddress, makeCounts, makeDevice, makeRoom } from './fixtures.js'

export const shots = fileURLToPath(new URL('../../test-results/', import.meta.url))
export const account = { username: 'operator', password: 'secret' }

export async function startLiveStand({ device, cameras }) {
  if (!existsSync(`${distDir}/index.html`)) throw new Error(`no built UI in ${distDir}: run "npm run build" first`)
  mkdirSync(shots, { recursive: true })
  const stand = { tabs: [] }
  stand.stop = async () => {
    for (const tab of stand.tabs) await tab.close()
    await stand.browser?.close()
    await stand.pages?.stop()
    await stand.cloud?.stop()
    await stand.peer?.stop()
    await stand.dev?.stop()
  }
  try {
    stand.pages = await startPageServer()
    stand.browser = await launchChromium()
    stand.dev = await startDevice(device)
    stand.peer = await attachWebRtcPeer(stand.dev)
    stand.cloud = await startCloud({
      account,
      rooms: [makeRoom({ id: 'room_1', name: 'Hall', cameras })],
      devices: [makeDevice({ id: device.id, ...deviceAddress(stand.dev) })],
      counts: makeCounts({ camera: cameras.length, notification: 0, room: 1, device: 1 }),
    })
  } catch (e) {
    // What started must not outlive a failed start.
    await stand.stop()
    throw e
  }
  // An unreachable STUN server keeps the candidates to the host's own addresses.
  stand.open = async () => {
    const tab = await openUi(stand.browser, stand.pages, { cloudUrl: stand.cloud.url, storage: { lang: 'en' }, settings: { stunServer: 'stun:127.0.0.1:9' } })
    stand.tabs.push(tab)
    return tab
  }
  stand.signIn = async (page) => {
    await page.fill('input[name="username"]', account.username)
    await page.fill('input[name="password"]', account.password)
    await page.click('[data-role="sign-in"]')
    await page.waitForURL('**/watching')
  }
  return stand
}
