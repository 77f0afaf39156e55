import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it } from 'vitest'
import { existsSync } from 'node:fs'
import net from 'node:net'
import { launchChromium } from '../stand-ins/chromium.js'
import { distDir, startPageServer } from '../stand-ins/page-server.js'
import { startCloud } from '../stand-ins/cloud-server.js'
import { startDevice } from '../stand-ins/device-server.js'
import { openUi } from '../stand-ins/ui-page.js'
import { invokeBinary, startInvokeBridge } from '../stand-ins/invoke-bridge.js'
import { deviceAddress, makeCamera, makeCounts, makeDevice, makeRoom } from '../stand-ins/fixtures.js'

// The UI over the real native commands: every command goes to the headless driver, which keeps
// the local database in its own working directory.
const bin = invokeBinary()
const account = { username: 'operator', password: 'secret' }
const offlineRefusal =
  'The user was not found in the local database!\nTry connecting to the Internet to synchronize the system.'

let pages
let browser
let cloud
let dev
let native
let tab

// An address where nothing listens: the cloud as seen without a network.
async function unreachableUrl() {
  const server = net.createServer()
  await new Promise((r) => server.listen(0, '127.0.0.1', r))
  const { port } = server.address()
  await new Promise((r) => server.close(r))
  return `http://127.0.0.1:${port}`
}

beforeAll(async () => {
  if (!existsSync(`${distDir}/index.html`)) throw new Error(`no built UI in ${distDir}: run "npm run build" first`)
  pages = await startPageServer()
  browser = await launchChromium()
  dev = await startDevice({ id: 'dev_1', cameras: ['cam_1'] })
})
afterAll(async () => {
  await browser?.close()
  await pages?.stop()
  await dev?.stop()
})
beforeEach(async () => {
  native = await startInvokeBridge({ bin })
  cloud = await startCloud({
    account,
    rooms: [makeRoom({ id: 'room_1', name: 'Hall', cameras: [makeCamera({ id: 'cam_1', name: 'Gate 1', room_id: 'room_1', device_id: 'dev_1' })] })],
    devices: [makeDevice({ id: 'dev_1', ...deviceAddress(dev) })],
    counts: makeCounts({ camera: 1, notification: 42, room: 1, device: 1 }),
  })
})
afterEach(async () => {
  await tab?.close()
  tab = undefined
  await cloud?.stop()
  await native?.close()
})

const open = (options) =>
  openUi(browser, pages, { bridge: native, cloudUrl: cloud.url, storage: { lang: 'en' }, ...options }).then((t) => (tab = t))
const toastTexts = (kind) => tab.page.locator(`.Vue-Toastification__toast--${kind} .Vue-Toastification__toast-body`).allInnerTexts()
const commands = async () => (await tab.bridgeCalls()).map((c) => c.command)

async function signIn({ username, password }) {
  await tab.page.fill('input[name="username"]', username)
  await tab.page.fill('input[name="password"]', password)
  await tab.page.click('[data-role="sign-in"]')
}

async function signInOnline() {
  await open()
  await signIn(account)
  await tab.page.waitForURL('**/watching')
  await tab.page.waitForSelector('[data-role="watching-panel"] [data-role="room-name"]')
  await tab.close()
  tab = undefined
}

describe('the UI over the real command driver', () => {
  it('signs in offline with the sign-in record an online sign-in stored, after a restart', async () => {
    await signInOnline()
    await native.restart()
    cloud.requests.length = 0

    await open({ offline: true, cloudUrl: await unreachableUrl() })
    await signIn({ username: 'operator', password: 'wrong' })
    await tab.page.waitForSelector('.Vue-Toastification__toast--error')
    expect(await toastTexts('error')).toEqual([offlineRefusal])

    await signIn(account)
    await tab.page.waitForURL('**/watching')
    expect((await tab.bridgeCalls()).slice(0, 2)).toEqual([
      { command: 'check_auth', args: { data: { username: 'operator', password: 'wrong' } } },
      { command: 'check_auth', args: { data: account } },
    ])
    expect(cloud.requests).toEqual([])
    expect(tab.problems()).toEqual([])
  })

  it('shows the rooms, devices and counts the sign-in saved after the app starts again', async () => {
    await signInOnline()
    expect(await native.call('get_rooms')).toEqual(cloud.state.rooms)
    expect(await native.call('get_devices')).toEqual(cloud.state.devices)
    await native.restart()
    const socketsBefore = dev.connections.notification

    await open({ path: '/watching', offline: true, cloudUrl: await unreachableUrl() })
    await tab.page.waitForSelector('[data-role="right-sidebar"][data-open="true"]')
    expect(await tab.page.locator('[data-role="watching-panel"] [data-role="room-name"]').allInnerTexts()).toEqual(['Hall'])
    const cards = await tab.page
      .locator('[data-role="counts-card"]')
      .evaluateAll((els) => els.map((e) => e.innerText.replace(/\s+/g, ' ').trim()))
    expect(cards).toEqual(['1 cameras', '42 photos', '1 rooms', '1 devices'])
    await tab.page.click('[data-role="watching-panel"] [data-role="room-select-all"]')
    await tab.page.waitForSelector('[data-role="camera-item"]')
    expect(await tab.page.locator('[data-role="camera-item"] [data-role="camera-name"]').allInnerTexts()).toEqual(['Gate 1'])
    expect(await tab.page.locator('[data-role="camera-item"] [data-role="camera-room"]').allInnerTexts()).toEqual(['Hall'])
    // The stored device's address is where the notification socket goes.
    await dev.waitForSockets('notification', 1)
    expect(dev.connections.notification - socketsBefore).toBe(1)
    expect(await commands()).toEqual(['get_devices', 'get_rooms', 'open_hide_left_sidebar', 'get_counts', 'open_hide_right_sidebar'])
  })

  it('rejects a failing read with the native error text; the profile page stays empty', async () => {
    await open({ path: '/profile/' })
    await tab.page.waitForSelector('[data-page="profile"]')
    expect(await tab.page.locator('input[data-field]').count()).toBe(0)
    expect(await commands()).toContain('get_user')
    const answer = await tab.page.evaluate(() =>
      window.__TOLVANE_BRIDGE__.invoke('get_user').then(
        (ok) => ({ ok }),
        (error) => ({ error }),
      ),
    )
    // An empty table has no record to take: the command ends without a reply.
    expect(answer).toEqual({ error: 'command get_user ended without a reply' })
    await expect(native.call('get_counts')).rejects.toBe('command get_counts ended without a reply')
    expect(tab.problems()).toEqual([])
  })

  it('stops the sign-in with the command-failed toast when the native decoding refuses the cloud data', async () => {
    cloud.state.devices = [makeDevice({ id: 'dev_1', ...deviceAddress(dev), port: 70000 })]
    await open()
    await signIn(account)
    await tab.page.waitForSelector('.Vue-Toastification__toast--error')
    expect(await toastTexts('error')).toEqual(['The command failed'])
    expect(await commands()).toEqual(['save_user', 'save_rooms', 'save_devices'])
    expect(new URL(tab.page.url()).pathname).toBe('/auth')
    // What came before the refused command is stored; the refused one wrote nothing.
    expect(await native.call('get_user')).toEqual(cloud.state.user)
    expect(await native.call('get_devices')).toEqual([])
  })
})
