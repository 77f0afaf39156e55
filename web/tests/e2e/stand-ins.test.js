import { afterAll, beforeAll, describe, expect, it } from 'vitest'
import { mkdtempSync, mkdirSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import WebSocket from 'ws'
import { startCloud } from '../stand-ins/cloud-server.js'
import { startDevice } from '../stand-ins/device-server.js'
import { lookup, startPageServer } from '../stand-ins/page-server.js'
import { makeRecord, makeUser } from '../stand-ins/fixtures.js'

const json = async (res) => ({ status: res.status, body: await res.json() })

describe('cloud stand-in', () => {
  let cloud
  beforeAll(async () => {
    cloud = await startCloud({ user: makeUser({ id: 'user 1' }) })
  })
  afterAll(() => cloud.stop())

  it('signs in and then serves the inventory to the bearer of the token', async () => {
    const bad = await fetch(`${cloud.url}/users/signin`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ username: 'operator', password: 'wrong' }),
    })
    expect(bad.status).toBe(401)
    const ok = await json(
      await fetch(`${cloud.url}/users/signin`, {
        method: 'POST',
        headers: { 'Content-Type': 'application/json' },
        body: JSON.stringify({ username: 'operator', password: 'secret' }),
      }),
    )
    expect(ok).toEqual({ status: 200, body: { access_token: 'cloud-token-1', token_type: 'bearer' } })

    const auth = { Authorization: `Bearer ${ok.body.access_token}` }
    expect((await fetch(`${cloud.url}/rooms_desktop`)).status).toBe(401)
    expect((await json(await fetch(`${cloud.url}/rooms_desktop`, { headers: auth }))).body).toEqual(cloud.state.rooms)
    expect((await json(await fetch(`${cloud.url}/users/me`, { headers: auth }))).body.id).toBe('user 1')
    expect((await json(await fetch(`${cloud.url}/devices`, { headers: auth }))).body.items).toEqual(cloud.state.devices)
    const counts = await json(await fetch(`${cloud.url}/counts_devices_cameras_rooms_notifications`, { headers: auth }))
    expect(Object.keys(counts.body)).toEqual(['device', 'camera', 'room', 'notification'])
    expect(cloud.requests.at(-1).headers.authorization).toBe('Bearer cloud-token-1')
  })

  it('changes the password only with the current one and two equal new ones', async () => {
    const put = (body) =>
      fetch(`${cloud.url}/users/change_password`, {
        method: 'PUT',
        headers: { Authorization: 'Bearer cloud-token-1', 'Content-Type': 'application/json' },
        body: JSON.stringify(body),
      })
    expect((await put({ actual_password: 'nope', password: 'n1', confirm_password: 'n1' })).status).toBe(400)
    expect((await put({ actual_password: 'secret', password: 'n1', confirm_password: 'n2' })).status).toBe(400)
    expect((await put({ actual_password: 'secret', password: 'n1', confirm_password: 'n1' })).status).toBe(200)
    expect(cloud.state.account.password).toBe('n1')
    cloud.state.account.password = 'secret'
  })

  it('updates the profile from a multipart form under the percent-encoded id', async () => {
    const form = new FormData()
    form.append('user', JSON.stringify({ username: 'op2', first_name: 'Ali', last_name: 'Valiev', phone_number: '+998901112233', email: 'a@example.com' }))
    form.append('avatar', new Blob([Buffer.from('png')], { type: 'image/png' }), 'me.png')
    const res = await json(
      await fetch(`${cloud.url}/users/${encodeURIComponent('user 1')}`, { method: 'PATCH', headers: { Authorization: 'Bearer cloud-token-1' }, body: form }),
    )
    expect(res.status).toBe(200)
    expect(res.body).toMatchObject({ id: 'user 1', username: 'op2', first_name: 'Ali', phone_number: '+998901112233' })
    const parts = cloud.requests.at(-1).parts
    expect(parts.map((p) => [p.name, p.filename ?? null])).toEqual([['user', null], ['avatar', 'me.png']])
    expect(parts[1].text).toBe('png')
  })

  it('answers CORS preflights and lets a test replace an endpoint', async () => {
    const pre = await fetch(`${cloud.url}/users/me`, { method: 'OPTIONS', headers: { Origin: 'http://127.0.0.1:1', 'Access-Control-Request-Headers': 'authorization' } })
    expect(pre.status).toBe(204)
    expect(pre.headers.get('access-control-allow-headers')).toMatch(/Authorization/)
    cloud.override('GET', '/users/me', { status: 204 })
    expect((await fetch(`${cloud.url}/users/me`, { headers: { Authorization: 'Bearer cloud-token-1' } })).status).toBe(204)
    cloud.clearOverrides()
    expect((await fetch(`${cloud.url}/users/me`, { headers: { Authorization: 'Bearer cloud-token-1' } })).status).toBe(200)
  })
})

describe('device stand-in', () => {
  let dev
  const records = [
    makeRecord({ camera_id: 'cam_1', fire: 0.9, created_at: '2025-03-05T10:00:00.000Z' }),
    makeRecord({ camera_id: 'cam_1', created_at: '2025-03-05T11:00:00.000Z' }),
    makeRecord({ camera_id: 'cam_2', smoke: 0.4, created_at: '2025-03-06T11:00:00.000Z' }),
  ]
  beforeAll(async () => {
    dev = await startDevice({ cameras: ['cam_1', 'cam_2'], records, pageSize: 1 })
  })
  afterAll(() => dev.stop())

  const call = (method, path, token = dev.token) => fetch(`${dev.url}${path}`, { method, headers: token ? { Authorization: token } : {} })

  it('wants the raw token, without a scheme word', async () => {
    expect((await call('GET', '/api/camera/cam_1/status', `Bearer ${dev.token}`)).status).toBe(401)
    expect((await call('GET', '/api/camera/cam_1/status', null)).status).toBe(401)
    expect(await json(await call('GET', '/api/camera/cam_1/status'))).toEqual({ status: 200, body: { recognizer: false } })
    expect((await call('GET', '/api/camera/nope/status')).status).toBe(404)
  })

  it('switches the recognizer, restarts and records pan-tilt-zoom moves', async () => {
    expect((await call('PUT', '/cmd/camera/cam_1/Ctrl/active_recognizer')).status).toBe(200)
    expect((await json(await call('GET', '/api/camera/cam_1/status'))).body.recognizer).toBe(true)
    expect((await call('PUT', '/cmd/camera/cam_1/Ctrl/deactive_recognizer')).status).toBe(200)
    expect((await json(await call('GET', '/api/camera/cam_1/status'))).body.recognizer).toBe(false)
    expect((await call('PUT', '/cmd/camera/cam_1/Ctrl/restart')).status).toBe(200)
    expect((await call('PUT', '/cmd/camera/cam_1/PTZCtrl/up')).status).toBe(200)
    expect((await call('PUT', '/cmd/camera/cam_1/PTZCtrl/stop-ptz')).status).toBe(200)
    expect((await call('PUT', '/cmd/camera/cam_1/PTZCtrl/spin')).status).toBe(404)
    expect(dev.state.ptz).toEqual([{ camera_id: 'cam_1', move: 'up' }, { camera_id: 'cam_1', move: 'stop-ptz' }])
  })

  it('serves the archive by date and by camera page', async () => {
    const range = '?from=2025-03-05T00:00:00.000Z&to=2025-03-05T23:59:59.999Z'
    expect((await json(await call('GET', `/desktop/notification${range}`))).body).toEqual([records[0]])
    expect((await json(await call('GET', `/desktop/image_with_notifications${range}`))).body).toEqual([records[0], records[1]])
    const page = await json(await call('GET', '/api/image_with_notifications?offset=1&camera_id=cam_1'))
    expect(page.body).toEqual({ items: [records[1]], page_count: 2, next_page: 2 })
  })

  it('takes a photo that joins the archive, with a picture anyone may read', async () => {
    const shot = (await json(await call('PUT', '/cmd/camera/cam_2/Ctrl/take-photo'))).body
    expect(shot).toEqual({ id: expect.any(String), camera_id: 'cam_2', created_at: expect.any(String) })
    const img = await fetch(`${dev.url}/media/image/${shot.id}`)
    expect(img.headers.get('content-type')).toBe('image/png')
    expect(img.headers.get('access-control-allow-origin')).toBe('*')
    expect(Buffer.from(await img.arrayBuffer()).subarray(1, 4).toString()).toBe('PNG')
  })

  it('pushes notifications and keeps signalling frames, and closes sockets on demand', async () => {
    const ws = (path) => new WebSocket(`ws://127.0.0.1:${dev.port}${path}`)
    const note = ws('/api/subscribe_to_notification')
    const got = new Promise((r) => note.on('message', (d) => r(JSON.parse(d.toString()))))
    await dev.waitForSockets('notification', 1)
    dev.notify(records[0])
    expect(await got).toEqual(records[0])

    dev.onSignal = (message, reply) => {
      if (message.SignalOffer) reply({ SignalAnswer: { peer_id: 7, camera_id: message.SignalOffer.camera_id, sdp: 'YQ==' } })
    }
    const sig = ws('/api/signaler')
    const answer = new Promise((r) => sig.on('message', (d) => r(JSON.parse(d.toString()))))
    await new Promise((r) => sig.on('open', r))
    sig.send('not json')
    sig.send(JSON.stringify({ SignalOffer: { camera_id: 'cam_1', sdp: 'b2ZmZXI=' } }))
    expect(await answer).toEqual({ SignalAnswer: { peer_id: 7, camera_id: 'cam_1', sdp: 'YQ==' } })
    expect(dev.signals.map((s) => s.message)).toEqual([{ SignalOffer: { camera_id: 'cam_1', sdp: 'b2ZmZXI=' } }])

    const closed = new Promise((r) => note.on('close', (code) => r(code)))
    dev.closeSockets('notification', 4001)
    expect(await closed).toBe(4001)
    expect(dev.connections).toEqual({ notification: 1, signaler: 1 })
    sig.close()
  })
})

describe('page server', () => {
  const root = mkdtempSync(join(tmpdir(), 'tolvane-pages-'))
  mkdirSync(join(root, 'assets'))
  mkdirSync(join(root, 'docs'))
  writeFileSync(join(root, 'index.html'), 'index')
  writeFileSync(join(root, 'assets', 'a b.js'), 'js')
  writeFileSync(join(root, 'about.html'), 'about')
  writeFileSync(join(root, 'docs', 'index.html'), 'docs')

  it.each([
    ['/', 'index.html'],
    ['', 'index.html'],
    ['/assets/a%20b.js', 'assets/a b.js'],
    ['/assets/a%20b.js/', 'assets/a b.js'],
    ['/about', 'about.html'],
    ['/docs', 'docs/index.html'],
    ['/watching', 'index.html'],
    ['/watching/camera/x', 'index.html'],
    ['/../../etc/passwd', 'index.html'],
    ['/%2e%2e/%2e%2e/etc/passwd', 'index.html'],
  ])('answers %s with %s', (path, file) => {
    expect(lookup(root, path)).toBe(join(root, file))
  })

  it('serves with the content type of each kind', async () => {
    const pages = await startPageServer({ root })
    try {
      const res = await fetch(`${pages.url}/assets/a%20b.js`)
      expect(res.headers.get('content-type')).toBe('text/javascript')
      expect(await res.text()).toBe('js')
      expect((await fetch(`${pages.url}/settings`)).headers.get('content-type')).toBe('text/html')
    } finally {
      await pages.stop()
    }
  })
})
