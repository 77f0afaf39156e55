import { afterAll, beforeAll, describe, expect, it } from 'vitest'
import { existsSync, mkdirSync } from 'node:fs'
import { fileURLToPath } from 'node:url'
import { launchChromium } from '../stand-ins/chromium.js'
import { distDir, startPageServer } from '../stand-ins/page-server.js'
import { startCloud } from '../stand-ins/cloud-server.js'
import { startDevice } from '../stand-ins/device-server.js'
import { fakeBridgeScript } from '../stand-ins/fake-bridge.js'
import { makeCamera, makeRecord, makeRoom, makeUser } from '../stand-ins/fixtures.js'

const shots = fileURLToPath(new URL('../../test-results/', import.meta.url))

let pages
let browser
let page

beforeAll(async () => {
  if (!existsSync(`${distDir}/index.html`)) throw new Error(`no built UI in ${distDir}: run "npm run build" first`)
  mkdirSync(shots, { recursive: true })
  pages = await startPageServer()
  browser = await launchChromium({ viewport: { width: 1280, height: 800 } })
  page = browser.page
  // One camera whose id the local copy answers in brackets, for the camera page's address.
  const rooms = [makeRoom({ id: 'room_1', cameras: [makeCamera({ id: 'cam 1', room_id: 'room_1' })] })]
  await page.addInitScript({ content: fakeBridgeScript({ user: makeUser(), rooms }) })
})

afterAll(async () => {
  await browser?.close()
  await pages?.stop()
})

const pageShown = () => page.evaluate(() => document.querySelector('[data-page]:not([data-page="default"])')?.dataset.page ?? null)

describe('built UI in Chromium', () => {
  it('opens the sign-in page at "/" and takes a screenshot', async () => {
    await page.goto(`${pages.url}/`)
    await page.waitForSelector('[data-page="auth"] img')
    expect(new URL(page.url()).pathname).toBe('/auth')
    const logo = await page.$eval('[data-page="auth"] img', (img) => img.decode().then(() => ({ w: img.naturalWidth, h: img.naturalHeight, src: img.getAttribute('src') })))
    expect(logo).toMatchObject({ w: 1128, h: 274 })
    expect(logo.src).toMatch(/^\/assets\/.+\.svg$/)
    await page.screenshot({ path: `${shots}sign-in.png` })
    expect(existsSync(`${shots}sign-in.png`)).toBe(true)
    expect(browser.console.filter((m) => m.type === 'error' || m.type === 'pageerror')).toEqual([])
  })

  it('has the index page of the shell', async () => {
    const doc = await page.evaluate(() => ({
      lang: document.documentElement.lang,
      charset: document.characterSet,
      viewport: document.querySelector('meta[name=viewport]').content,
      icon: document.querySelector('link[rel=icon]').getAttribute('href'),
      script: [...document.querySelectorAll('script[type=module]')].map((s) => [s.getAttribute('src'), s.hasAttribute('crossorigin')]),
      css: [...document.querySelectorAll('link[rel=stylesheet]')].map((l) => l.getAttribute('href')),
    }))
    expect(doc).toMatchObject({ lang: 'en', charset: 'UTF-8', viewport: 'width=device-width, initial-scale=1.0', icon: '/icon.svg' })
    expect(doc.script).toEqual([[expect.stringMatching(/^\/assets\/.+\.js$/), true]])
    expect(doc.css.every((h) => h.startsWith('/assets/'))).toBe(true)
  })

  it.each([
    ['/profile/', 'profile', '/profile/'],
    ['/watching', 'watching', '/watching'],
    ['/archive', 'archive', '/archive'],
    ['/settings', 'settings', '/settings'],
    ['/auth', 'auth', '/auth'],
  ])('a reload at %s shows the %s page', async (path, name, shown) => {
    await page.goto(`${pages.url}${path}`)
    await page.waitForSelector(`[data-page="${name}"]`)
    expect(await pageShown()).toBe(name)
    expect(new URL(page.url()).pathname).toBe(shown)
  })

  it('shows the camera page with the rest of the path as its id', async () => {
    await page.goto(`${pages.url}/watching/camera/${encodeURIComponent('\u27E8cam 1\u27E9')}`)
    await page.waitForSelector('[data-page="camera"]')
    expect(await page.$eval('[data-page="camera"]', (e) => e.dataset.cameraId)).toBe('\u27E8cam 1\u27E9')
    expect(await page.$eval('[data-page="default"]', (e) => !!e)).toBe(true)
  })

  it('shows an empty window for a path that no route matches', async () => {
    await page.goto(`${pages.url}/nowhere`)
    await page.waitForFunction(() => document.querySelector('#app') && document.querySelector('#app').childNodes.length > 0)
    expect(await page.evaluate(() => document.querySelector('#app').innerText)).toBe('')
    expect(await page.evaluate(() => document.querySelectorAll('[data-page]').length)).toBe(0)
    expect(new URL(page.url()).pathname).toBe('/nowhere')
  })

  it('sizes one rem as 1.8% of the window height', async () => {
    for (const height of [800, 1080]) {
      await page.setViewportSize({ width: 1280, height })
      const rem = await page.evaluate(() => parseFloat(getComputedStyle(document.documentElement).fontSize))
      expect(rem).toBeCloseTo(height * 0.018, 1)
    }
    await page.setViewportSize({ width: 1600, height: 800 })
    expect(await page.evaluate(() => parseFloat(getComputedStyle(document.documentElement).fontSize))).toBeCloseTo(14.4, 1)
    await page.setViewportSize({ width: 1280, height: 800 })
  })

  it('serves the sound and the pictures by their fixed paths', async () => {
    const heads = await page.evaluate(async () => {
      const out = {}
      for (const p of ['/alarm-beeps.mp3', '/src/assets/png/no-image-available.png', '/camera-1.png', '/icon.svg']) {
        const r = await fetch(p)
        out[p] = [r.status, r.headers.get('content-type'), (await r.arrayBuffer()).byteLength > 0]
      }
      return out
    })
    expect(heads).toEqual({
      '/alarm-beeps.mp3': [200, 'audio/mpeg', true],
      '/src/assets/png/no-image-available.png': [200, 'image/png', true],
      '/camera-1.png': [200, 'image/png', true],
      '/icon.svg': [200, 'image/svg+xml', true],
    })
    const duration = await page.evaluate(
      () =>
        new Promise((resolve, reject) => {
          const a = new Audio('/alarm-beeps.mp3')
          const done = () => Number.isFinite(a.duration) && resolve(a.duration)
          a.addEventListener('loadedmetadata', done)
          a.addEventListener('durationchange', done)
          a.addEventListener('error', () => reject(new Error('sound did not load')))
        }),
    )
    expect(duration).toBeGreaterThan(29.5)
    expect(duration).toBeLessThan(30.5)
  })

  it('has the fake bridge where the UI looks for the shell', async () => {
    const answer = await page.evaluate(() => window.__TOLVANE_BRIDGE__.invoke('get_user'))
    expect(answer.username).toBe('operator')
  })
})

describe('stand-ins reached from the page', () => {
  let cloud
  let dev
  beforeAll(async () => {
    cloud = await startCloud()
    dev = await startDevice()
    await page.goto(`${pages.url}/auth`)
  })
  afterAll(async () => {
    await cloud?.stop()
    await dev?.stop()
  })

  it('calls the cloud across origins with a bearer token', async () => {
    const result = await page.evaluate(async (base) => {
      const signin = await fetch(`${base}/users/signin`, {
        method: 'POST',
        headers: { 'Content-Type': 'application/json' },
        body: JSON.stringify({ username: 'operator', password: 'secret' }),
      })
      const { access_token: token } = await signin.json()
      const me = await fetch(`${base}/users/me`, { headers: { Authorization: `Bearer ${token}` } })
      return [signin.status, me.status, (await me.json()).username]
    }, cloud.url)
    expect(result).toEqual([200, 200, 'operator'])
  })

  it('calls a device with its raw token and reads its pictures in anonymous mode', async () => {
    const result = await page.evaluate(
      async ({ base, token }) => {
        const shot = await fetch(`${base}/cmd/camera/cam_1/Ctrl/take-photo`, { method: 'PUT', headers: { Authorization: token } })
        const { id } = await shot.json()
        const img = new Image()
        img.crossOrigin = 'anonymous'
        img.src = `${base}/media/image/${id}`
        await img.decode()
        const canvas = document.createElement('canvas')
        canvas.width = img.naturalWidth
        canvas.height = img.naturalHeight
        canvas.getContext('2d').drawImage(img, 0, 0)
        canvas.toDataURL('image/png') // throws on a tainted canvas
        return [shot.status, img.naturalWidth, img.naturalHeight]
      },
      { base: dev.url, token: dev.token },
    )
    expect(result).toEqual([200, 640, 360])
  })

  it('receives notifications over the device socket', async () => {
    const record = makeRecord({ fire: 0.87654 })
    const received = page.evaluate(
      (port) =>
        new Promise((resolve) => {
          const ws = new WebSocket(`ws://127.0.0.1:${port}/api/subscribe_to_notification`)
          ws.onmessage = (e) => {
            resolve(JSON.parse(e.data))
            ws.close()
          }
        }),
      dev.port,
    )
    await dev.waitForSockets('notification', 1)
    dev.notify(record)
    expect(await received).toEqual(record)
  })
})
