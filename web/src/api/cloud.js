import axios from 'axios'
import { cloudBaseUrl } from '@/settings.js'

// The one way to the cloud REST API. Every call answers { data, ok, status }: `ok` only for status
// 200, `data` the reply body (parsed JSON, else the text), `data` and `status` absent when no reply
// arrived (no connection, a time-out). Failures never
// throw, and the client shows and logs nothing: callers decide what the operator sees.

export const CLOUD_TIMEOUT_MS = 3000
export const TOKEN_KEY = 'access-token'
export const SIGN_IN_PATH = '/users/signin'

export function createCloudClient(baseURL = cloudBaseUrl()) {
  return axios.create({ baseURL, timeout: CLOUD_TIMEOUT_MS })
}

export const cloudClient = createCloudClient()

// The bearer token goes into the instance's common defaults, set anew from local storage at the
// start of every call. Without a token the common defaults are emptied, which also drops the
// library's default Accept header for the rest of the page's life.
function applyToken(client, token) {
  if (token) client.defaults.headers.common.Authorization = `Bearer ${token}`
  else client.defaults.headers.common = {}
}

function tokenOf(body) {
  const token = body && typeof body === 'object' ? body.access_token : undefined
  return typeof token === 'string' && token !== '' ? token : undefined
}

// A sign-in reply always brings the token of the operator who just signed in, so it replaces
// whatever an earlier run left behind (otherwise the reads would go out as that earlier operator).
// Any other 200 reply only fills an empty slot, never replacing a stored token.
function keepToken(storage, { isSignIn, stored, body }) {
  const token = tokenOf(body)
  if (isSignIn) {
    if (token) storage.setItem(TOKEN_KEY, token)
    else storage.removeItem(TOKEN_KEY)
  } else if (stored === null && token) {
    storage.setItem(TOKEN_KEY, token)
  }
}

export async function useFetch(path, { method = 'GET', data, headers } = {}, client = cloudClient, storage = globalThis.localStorage) {
  const stored = storage.getItem(TOKEN_KEY)
  applyToken(client, stored)
  let reply
  try {
    reply = await client.request({ url: path, method, data, headers })
  } catch (error) {
    return error?.response ? { data: error.response.data, ok: false, status: error.response.status } : { ok: false }
  }
  const ok = reply.status === 200
  if (ok) {
    const isSignIn = method.toUpperCase() === 'POST' && path === SIGN_IN_PATH
    keepToken(storage, { isSignIn, stored, body: reply.data })
  }
  return { data: reply.data, ok, status: reply.status }
}

// No reply, or a server error: the cloud is out of reach, which says nothing about the password.
export const isUnreachable = (reply) => reply.status === undefined || reply.status >= 500
