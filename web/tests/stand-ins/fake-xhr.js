// Fake XMLHttpRequest for unit tests of code that goes through axios in happy-dom: it records
// each request as sent on the wire and lets the test answer it, fail it or leave it open. An open
// request times out the way a browser does: `timeout` ms after send(), on the (possibly fake)
// timers of the test.
//
//   const wire = installFakeXhr()                    // replaces globalThis.XMLHttpRequest
//   wire.route((req) => ({ status: 200, body: { ok: 1 } }))   // answer every request at once, or
//   const req = await wire.next()                     // wait for the next request and answer it:
//   req.respond(401, { detail: 'no' })  |  req.fail()  |  (leave it: it times out)
//   req.method, req.url, req.headers (names lower-cased), req.body, req.timeout
//   wire.requests                                     // every request in order
//   uninstallFakeXhr()
//
// A route answer is { status, body, headers } (a body that is not a string is sent as JSON), or
// 'fail' for a network failure, or undefined to leave the request open.
export function installFakeXhr(target = globalThis) {
  const requests = []
  const waiting = []
  let router = null

  class FakeXhr {
    constructor() {
      this.readyState = 0
      this.status = 0
      this.statusText = ''
      this.responseText = ''
      this.response = ''
      this.responseURL = ''
      this.timeout = 0
      this.withCredentials = false
      this.onloadend = null
      this.onerror = null
      this.ontimeout = null
      this.onabort = null
      this.onreadystatechange = null
      this.upload = { addEventListener() {}, removeEventListener() {} }
      this._headers = {}
      this._responseHeaders = ''
      this._settled = false
      this._timer = null
    }
    addEventListener() {}
    removeEventListener() {}
    open(method, url) {
      this._method = method
      this._url = url
      this.readyState = 1
    }
    setRequestHeader(name, value) {
      this._headers[name.toLowerCase()] = value
    }
    getAllResponseHeaders() {
      return this._responseHeaders
    }
    abort() {
      this._finish()
    }
    _finish() {
      this._settled = true
      clearTimeout(this._timer)
    }
    send(body = null) {
      const xhr = this
      const req = {
        method: this._method,
        url: this._url,
        headers: { ...this._headers },
        body,
        timeout: this.timeout,
        get settled() {
          return xhr._settled
        },
        respond(status, payload = '', headers = {}) {
          if (xhr._settled) throw new Error('fake xhr: request already settled')
          xhr._finish()
          const text = typeof payload === 'string' ? payload : JSON.stringify(payload)
          const all = { ...(typeof payload === 'string' ? {} : { 'content-type': 'application/json' }), ...headers }
          xhr._responseHeaders = Object.entries(all).map(([k, v]) => `${k}: ${v}`).join('\r\n')
          xhr.status = status
          xhr.statusText = String(status)
          xhr.responseText = text
          xhr.response = text
          xhr.responseURL = xhr._url
          xhr.readyState = 4
          xhr.onreadystatechange?.()
          xhr.onloadend?.({ type: 'loadend' })
        },
        fail() {
          if (xhr._settled) throw new Error('fake xhr: request already settled')
          xhr._finish()
          xhr.readyState = 4
          xhr.onerror?.({ type: 'error' })
          xhr.onloadend?.({ type: 'loadend' })
        },
      }
      requests.push(req)
      if (this.timeout > 0) {
        this._timer = setTimeout(() => {
          if (xhr._settled) return
          xhr._finish()
          xhr.readyState = 4
          xhr.ontimeout?.({ type: 'timeout' })
          xhr.onloadend?.({ type: 'loadend' })
        }, this.timeout)
      }
      const answer = router?.(req)
      if (answer === 'fail') req.fail()
      else if (answer) req.respond(answer.status ?? 200, answer.body ?? '', answer.headers)
      else if (waiting.length) waiting.shift()(req)
    }
  }

  const wire = {
    requests,
    original: target.XMLHttpRequest,
    route(fn) {
      router = fn
    },
    // Resolves with the next request that no route answered (or the oldest one still open).
    next() {
      const open = requests.find((r) => !r.settled && !r._handed)
      if (open) {
        open._handed = true
        return Promise.resolve(open)
      }
      return new Promise((resolve) =>
        waiting.push((r) => {
          r._handed = true
          resolve(r)
        }),
      )
    },
  }
  target.XMLHttpRequest = FakeXhr
  target.__fakeXhrWire = wire
  return wire
}

export function uninstallFakeXhr(target = globalThis) {
  const wire = target.__fakeXhrWire
  if (wire) target.XMLHttpRequest = wire.original
  delete target.__fakeXhrWire
}
