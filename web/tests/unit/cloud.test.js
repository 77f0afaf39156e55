import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { installFakeXhr, uninstallFakeXhr } from '../stand-ins/fake-xhr.js'
import { DEFAULT_CLOUD_BASE_URL, SETTINGS_GLOBAL, cloudBaseUrl } from '@/settings.js'

const BASE = 'https://cloud.test'
const LIB_ACCEPT = 'application/json, text/plain, */*'

let wire
// The client lives once per page, so each test gets a fresh module (a fresh instance).
async function freshClient() {
  vi.resetModules()
  globalThis[SETTINGS_GLOBAL] = { cloudBaseUrl: BASE }
  return import('@/api/cloud.js')
}

beforeEach(() => {
  localStorage.clear()
  wire = installFakeXhr()
})
afterEach(() => {
  uninstallFakeXhr()
  delete globalThis[SETTINGS_GLOBAL]
  vi.useRealTimers()
})

describe('cloud settings', () => {
  it('takes the injected base address, else the default', () => {
    expect(cloudBaseUrl({})).toBe(DEFAULT_CLOUD_BASE_URL)
    expect(cloudBaseUrl({ [SETTINGS_GLOBAL]: { cloudBaseUrl: '' } })).toBe(DEFAULT_CLOUD_BASE_URL)
    expect(cloudBaseUrl({ [SETTINGS_GLOBAL]: { cloudBaseUrl: 'http://127.0.0.1:9' } })).toBe('http://127.0.0.1:9')
    expect(DEFAULT_CLOUD_BASE_URL).toMatch(/^https:\/\//)
  })

  it('creates one instance with the base address and a 3000 ms time-out', async () => {
    const { cloudClient, CLOUD_TIMEOUT_MS } = await freshClient()
    expect(CLOUD_TIMEOUT_MS).toBe(3000)
    expect(cloudClient.defaults.baseURL).toBe(BASE)
    expect(cloudClient.defaults.timeout).toBe(3000)
  })
})

describe('bearer token and Accept header', () => {
  // [what is stored before, the calls made before the one looked at, Authorization, Accept]
  it.each([
    ['nothing stored', null, [], undefined, undefined],
    ['an empty text', '', [], undefined, undefined],
    ['a token, first call of the page', 'tok', [], 'Bearer tok', LIB_ACCEPT],
    ['a token after a call without one', 'tok', [null], 'Bearer tok', undefined],
    ['a token after a call with another token', 'tok', ['old'], 'Bearer tok', LIB_ACCEPT],
    ['nothing after a call with a token', null, ['old'], undefined, undefined],
  ])('with %s', async (_, stored, earlier, authorization, accept) => {
    const { useFetch } = await freshClient()
    wire.route(() => ({ status: 401, body: { detail: 'no' } }))
    for (const token of earlier) {
      if (token === null) localStorage.removeItem('access-token')
      else localStorage.setItem('access-token', token)
      await useFetch('/users/me')
    }
    if (stored === null) localStorage.removeItem('access-token')
    else localStorage.setItem('access-token', stored)
    await useFetch('/users/me')
    const sent = wire.requests.at(-1)
    expect(sent.url).toBe(`${BASE}/users/me`)
    expect(sent.headers.authorization).toBe(authorization)
    expect(sent.headers.accept).toBe(accept)
  })

  it('sends a plain object as JSON and a GET without a body', async () => {
    const { useFetch } = await freshClient()
    wire.route(() => ({ status: 200, body: {} }))
    await useFetch('/users/change_password', { method: 'PUT', data: { actual_password: 'a', password: 'b', confirm_password: 'b' } })
    await useFetch('/devices')
    const [put, get] = wire.requests
    expect([put.method, put.headers['content-type'], put.body]).toEqual(['PUT', 'application/json', '{"actual_password":"a","password":"b","confirm_password":"b"}'])
    expect([get.method, get.headers['content-type'], get.body]).toEqual(['GET', undefined, null])
  })

  it('hands a multipart form over as it is, for the browser to set the boundary', async () => {
    const { useFetch } = await freshClient()
    wire.route(() => ({ status: 200, body: {} }))
    const form = new FormData()
    form.append('user', '{}')
    await useFetch('/users/u1', { method: 'PATCH', data: form, headers: { 'Content-Type': 'multipart/form-data' } })
    expect(wire.requests[0].body).toBe(form)
    expect(wire.requests[0].headers['content-type']).toBeUndefined()
  })
})

describe('keeping the access token', () => {
  const signIn = (useFetch) => useFetch('/users/signin', { method: 'POST', data: { username: 'u', password: 'p' } })

  // [stored before, request, reply status, reply body, stored after]
  it.each([
    ['signs in with nothing stored', null, 'signin', 200, { access_token: 'new' }, 'new'],
    ['signs in over a token of an earlier run', 'old', 'signin', 200, { access_token: 'new' }, 'new'],
    ['signs in over an empty text', '', 'signin', 200, { access_token: 'new' }, 'new'],
    ['signs in and the reply has no token', 'old', 'signin', 200, { token_type: 'bearer' }, null],
    ['fails to sign in', 'old', 'signin', 401, { access_token: 'new' }, 'old'],
    ['signs in with a 201 reply', null, 'signin', 201, { access_token: 'new' }, null],
    ['reads with nothing stored', null, 'read', 200, { access_token: 'x' }, 'x'],
    ['reads over a stored token', 'old', 'read', 200, { access_token: 'x' }, 'old'],
    ['reads over an empty text', '', 'read', 200, { access_token: 'x' }, ''],
    ['reads a reply without a token', null, 'read', 200, { id: 'u1' }, null],
    ['reads a text reply', null, 'read', 200, 'plain', null],
  ])('%s', async (_, before, kind, status, body, after) => {
    const { useFetch } = await freshClient()
    if (before !== null) localStorage.setItem('access-token', before)
    wire.route(() => ({ status, body }))
    if (kind === 'signin') await signIn(useFetch)
    else await useFetch('/users/me')
    expect(localStorage.getItem('access-token')).toBe(after)
  })

  it('sends the sign-in without a token and the next read with the new one', async () => {
    const { useFetch } = await freshClient()
    wire.route((req) => (req.url.endsWith('/users/signin') ? { status: 200, body: { access_token: 't1', token_type: 'bearer' } } : { status: 200, body: [] }))
    await signIn(useFetch)
    await useFetch('/rooms_desktop')
    expect(wire.requests.map((r) => r.headers.authorization)).toEqual([undefined, 'Bearer t1'])
  })

  it('sends the sign-in with a token left from an earlier run, then reads with the new one', async () => {
    const { useFetch } = await freshClient()
    localStorage.setItem('access-token', 'old')
    wire.route((req) => (req.url.endsWith('/users/signin') ? { status: 200, body: { access_token: 'new' } } : { status: 200, body: [] }))
    await signIn(useFetch)
    await useFetch('/rooms_desktop')
    expect(wire.requests.map((r) => r.headers.authorization)).toEqual(['Bearer old', 'Bearer new'])
  })
})

describe('results', () => {
  // Only 200 is ok; every reply that arrived hands its body over.
  it.each([
    [200, { id: 'u1' }, true],
    [201, { id: 'u1' }, false],
    [204, '', false],
    [299, { a: 1 }, false],
    [400, { detail: 'Wrong password' }, false],
    [401, { detail: 'Not authenticated' }, false],
    [404, { detail: 'Not Found' }, false],
    [422, { detail: [] }, false],
    [500, 'Internal Server Error', false],
    [503, { detail: 'down' }, false],
  ])('status %i answers ok %s with the body', async (status, body, ok) => {
    const { useFetch } = await freshClient()
    wire.route(() => ({ status, body }))
    await expect(useFetch('/users/me')).resolves.toStrictEqual({ data: body, ok, status })
  })

  it('parses a JSON body and keeps any other text as it came', async () => {
    const { useFetch } = await freshClient()
    wire.route((req) => (req.url.endsWith('/json') ? { status: 200, body: '[1,2]' } : { status: 200, body: 'not json {' }))
    expect((await useFetch('/json')).data).toEqual([1, 2])
    expect((await useFetch('/text')).data).toBe('not json {')
  })

  it('answers ok false without data when the network fails', async () => {
    const { useFetch } = await freshClient()
    wire.route(() => 'fail')
    await expect(useFetch('/users/me')).resolves.toStrictEqual({ ok: false })
    expect(localStorage.getItem('access-token')).toBeNull()
  })

  it('gives up after 3000 ms without a reply, answering ok false without data', async () => {
    vi.useFakeTimers()
    const { useFetch } = await freshClient()
    let result
    useFetch('/users/signin', { method: 'POST', data: {} }).then((r) => (result = r))
    const req = await wire.next()
    expect(req.timeout).toBe(3000)
    await vi.advanceTimersByTimeAsync(2999)
    expect(result).toBeUndefined()
    await vi.advanceTimersByTimeAsync(1)
    expect(result).toStrictEqual({ ok: false })
    expect(localStorage.getItem('access-token')).toBeNull()
  })

  it('never retries', async () => {
    const { useFetch } = await freshClient()
    wire.route(() => ({ status: 503, body: {} }))
    await useFetch('/devices')
    expect(wire.requests).toHaveLength(1)
  })
})

describe('isUnreachable', () => {
  it.each([
    [{ ok: false }, true],
    [{ ok: false, status: 500, data: '' }, true],
    [{ ok: false, status: 503, data: '' }, true],
    [{ ok: false, status: 401, data: {} }, false],
    [{ ok: false, status: 404, data: {} }, false],
    [{ ok: false, status: 204, data: '' }, false],
    [{ ok: true, status: 200, data: {} }, false],
  ])('%j is out of reach: %s', async (reply, want) => {
    const { isUnreachable } = await import('@/api/cloud.js')
    expect(isUnreachable(reply)).toBe(want)
  })
})
