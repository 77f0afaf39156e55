// Shared plumbing of the cloud and device stand-ins: a loopback HTTP server that records every
// request, answers CORS preflights, lets a test replace any endpoint's answer, and stops cleanly.
//
// How tests use it (through the stand-ins): `server.requests` lists every request as
// { method, path, query, headers, body, json, parts } (preflights are not listed);
// `server.override(method, path, answer)` replaces an endpoint, where path is a text or a RegExp
// over the path without query, and answer is { status, body, headers, delayMs, hang } or a
// function (req, res, record) that writes the reply itself; `server.clearOverrides()`.
import http from 'node:http'

const corsHeaders = {
  'Access-Control-Allow-Origin': '*',
  'Access-Control-Allow-Methods': 'GET, POST, PUT, PATCH, DELETE, OPTIONS',
  'Access-Control-Allow-Headers': 'Authorization, Content-Type',
  'Access-Control-Max-Age': '600',
}

export function send(res, status, body, headers = {}) {
  if (res.writableEnded || res.destroyed) return
  let payload = body
  const h = { ...corsHeaders, ...headers }
  if (body !== undefined && !Buffer.isBuffer(body) && typeof body !== 'string') {
    payload = JSON.stringify(body)
    h['Content-Type'] ??= 'application/json'
  } else if (typeof body === 'string') {
    h['Content-Type'] ??= 'text/plain; charset=utf-8'
  }
  res.writeHead(status, h)
  res.end(payload)
}

// Splits a multipart/form-data body into { name, filename, contentType, data (Buffer), text }.
export function parseMultipart(body, contentType) {
  const m = /boundary=(?:"([^"]+)"|([^;]+))/i.exec(contentType ?? '')
  if (!m) return null
  const boundary = Buffer.from(`--${m[1] ?? m[2]}`)
  const parts = []
  let pos = body.indexOf(boundary)
  while (pos !== -1) {
    const start = pos + boundary.length
    if (body.subarray(start, start + 2).toString() === '--') break
    const next = body.indexOf(boundary, start)
    if (next === -1) break
    const chunk = body.subarray(start + 2, next - 2) // drop the CRLF after the boundary and before the next
    const split = chunk.indexOf('\r\n\r\n')
    if (split !== -1) {
      const head = chunk.subarray(0, split).toString()
      const data = chunk.subarray(split + 4)
      const disp = /content-disposition:[^\r\n]*/i.exec(head)?.[0] ?? ''
      parts.push({
        name: /name="([^"]*)"/i.exec(disp)?.[1],
        filename: /filename="([^"]*)"/i.exec(disp)?.[1],
        contentType: /content-type:\s*([^\r\n]*)/i.exec(head)?.[1],
        data,
        text: data.toString(),
      })
    }
    pos = next
  }
  return parts
}

function readBody(req) {
  return new Promise((resolve, reject) => {
    const chunks = []
    req.on('data', (c) => chunks.push(c))
    req.on('end', () => resolve(Buffer.concat(chunks)))
    req.on('error', reject)
  })
}

function matches(route, method, path) {
  if (route.method !== method) return false
  return typeof route.path === 'string' ? route.path === path : route.path.test(path)
}

// handler(req, res, record) answers the request; it may be async.
export async function startHttpServer(handler) {
  const requests = []
  const overrides = []
  const server = http.createServer(async (req, res) => {
    const url = new URL(req.url, 'http://127.0.0.1')
    if (req.method === 'OPTIONS') return send(res, 204)
    const raw = await readBody(req).catch(() => Buffer.alloc(0))
    const type = req.headers['content-type'] ?? ''
    const record = {
      method: req.method,
      path: url.pathname,
      query: Object.fromEntries(url.searchParams),
      headers: req.headers,
      body: raw.toString(),
      json: undefined,
      parts: undefined,
      raw,
    }
    if (type.includes('application/json')) {
      try {
        record.json = JSON.parse(record.body)
      } catch {
        record.json = undefined
      }
    }
    if (type.includes('multipart/form-data')) record.parts = parseMultipart(raw, type)
    requests.push(record)

    const own = overrides.find((o) => matches(o, req.method, url.pathname))
    try {
      if (own) {
        if (typeof own.answer === 'function') return await own.answer(req, res, record)
        const { status = 200, body, headers, delayMs = 0, hang = false } = own.answer
        if (hang) return // left open until the server stops
        if (delayMs) await new Promise((r) => setTimeout(r, delayMs))
        return send(res, status, body, headers)
      }
      await handler(req, res, record)
    } catch (error) {
      send(res, 500, { detail: String(error?.message ?? error) })
    }
  })
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve))
  const { port } = server.address()
  return {
    server,
    port,
    url: `http://127.0.0.1:${port}`,
    requests,
    override(method, path, answer) {
      overrides.unshift({ method, path, answer })
    },
    clearOverrides() {
      overrides.length = 0
    },
    async stop() {
      server.closeAllConnections()
      await new Promise((resolve) => server.close(resolve))
    },
  }
}
