// Fake WebSocket and audio element for unit tests (happy-dom), installed on globalThis so the UI's
// `new WebSocket(url)` and `new Audio(src)` get them. The test drives each socket from the device's
// side and reads what the UI did:
//
//   const sockets = installFakeSockets()             // FakeWebSocket on globalThis; sockets.all lists them
//   const ws = sockets.all[0]; ws.open(); ws.receive(JSON.stringify(record)); ws.drop(1006)
//   ws.url, ws.readyState, ws.closeCalls (how often the UI called close()), ws.sent
//   const sounds = installFakeAudio(); const alarm = sounds.all[0]; alarm.paused, alarm.calls, alarm.end()
//   alarm.refuse = true                               // play() rejects as a web view refusing to play
//   uninstallFakeSockets(); uninstallFakeAudio()
//
// Like a browser, the constructor throws a SyntaxError for an address that is not a ws: or wss: URL,
// and a socket that the UI closes reports its close event (code 1005) one microtask later.
export class FakeWebSocket {
  static CONNECTING = 0
  static OPEN = 1
  static CLOSING = 2
  static CLOSED = 3

  // Seen as a WebSocket, so Vue's reactivity leaves it unwrapped as it does the real one.
  get [Symbol.toStringTag]() {
    return 'WebSocket'
  }

  constructor(url, protocols) {
    let parsed
    try {
      parsed = new URL(url)
    } catch {
      throw new SyntaxError(`Failed to construct 'WebSocket': The URL '${url}' is invalid.`)
    }
    if (!['ws:', 'wss:'].includes(parsed.protocol) || parsed.hash) {
      throw new SyntaxError(`Failed to construct 'WebSocket': The URL '${url}' is invalid.`)
    }
    this.url = url
    this.protocols = protocols
    this.readyState = FakeWebSocket.CONNECTING
    this.sent = []
    this.closeCalls = 0
    this.onopen = null
    this.onmessage = null
    this.onclose = null
    this.onerror = null
    this.listeners = {}
    FakeWebSocket.registry?.push(this)
  }

  addEventListener(type, fn) {
    ;(this.listeners[type] ??= []).push(fn)
  }

  removeEventListener(type, fn) {
    this.listeners[type] = (this.listeners[type] ?? []).filter((f) => f !== fn)
  }

  dispatch(type, fields = {}) {
    const event = { type, target: this, ...fields }
    this[`on${type}`]?.(event)
    for (const fn of this.listeners[type] ?? []) fn(event)
  }

  send(data) {
    if (this.readyState !== FakeWebSocket.OPEN) throw new Error('InvalidStateError: socket is not open')
    this.sent.push(data)
  }

  close(code) {
    this.closeCalls += 1
    if (this.readyState >= FakeWebSocket.CLOSING) return
    this.readyState = FakeWebSocket.CLOSING
    queueMicrotask(() => {
      this.readyState = FakeWebSocket.CLOSED
      this.dispatch('close', { code: code ?? 1005, wasClean: true })
    })
  }

  // The device's side.
  open() {
    this.readyState = FakeWebSocket.OPEN
    this.dispatch('open')
  }

  receive(data) {
    if (this.readyState === FakeWebSocket.OPEN) this.dispatch('message', { data })
  }

  fail() {
    this.dispatch('error')
  }

  drop(code = 1006) {
    if (this.readyState === FakeWebSocket.CLOSED) return
    this.readyState = FakeWebSocket.CLOSED
    this.dispatch('close', { code, wasClean: false })
  }
}

export function installFakeSockets(target = globalThis) {
  const all = []
  FakeWebSocket.registry = all
  target.__realWebSocket ??= target.WebSocket
  target.WebSocket = FakeWebSocket
  return { all, open: () => all.filter((ws) => ws.readyState === FakeWebSocket.OPEN) }
}

export function uninstallFakeSockets(target = globalThis) {
  if ('__realWebSocket' in target) target.WebSocket = target.__realWebSocket
  delete target.__realWebSocket
  FakeWebSocket.registry = undefined
}

export class FakeAudio extends EventTarget {
  get [Symbol.toStringTag]() {
    return 'HTMLAudioElement'
  }

  constructor(src) {
    super()
    this.src = src
    this.paused = true
    this.currentTime = 0
    this.refuse = false
    this.calls = []
    FakeAudio.registry?.push(this)
  }

  play() {
    this.calls.push('play')
    if (this.refuse) return Promise.reject(new Error('NotAllowedError: play() refused'))
    this.paused = false
    return Promise.resolve()
  }

  pause() {
    this.calls.push('pause')
    this.paused = true
  }

  // The sound reached its end.
  end() {
    this.paused = true
    this.dispatchEvent(new Event('ended'))
  }
}

export function installFakeAudio(target = globalThis) {
  const all = []
  FakeAudio.registry = all
  target.__realAudio ??= target.Audio
  target.Audio = FakeAudio
  return { all }
}

export function uninstallFakeAudio(target = globalThis) {
  if ('__realAudio' in target) target.Audio = target.__realAudio
  delete target.__realAudio
  FakeAudio.registry = undefined
}
