// Fake RTCPeerConnection for unit tests (happy-dom has no WebRTC), installed on
// globalThis so the UI's `new RTCPeerConnection(config)` gets one. The test plays the network:
//
//   const rtc = installFakeRtc()                      // rtc.all lists every connection made
//   const pc = rtc.all[0]
//   pc.gather('candidate:1 1 udp 2122260223 192.0.2.9 50000 typ host')   // a local candidate
//   pc.gather(null)                                   // the end of gathering
//   pc.setIceState('disconnected'); pc.setConnectionState('failed')
//   pc.track(new MediaStream())                       // a remote track arrives with its stream (happy-dom's)
//   pc.config, pc.transceivers, pc.localDescription, pc.remoteDescription, pc.remoteCandidates,
//   pc.closed, pc.calls (the methods the UI called, in order)
//   rtc.failRemote = (description) => true            // setRemoteDescription rejects when it answers true
//   rtc.failCandidate = (init) => true                // addIceCandidate rejects when it answers true
//   rtc.hold = true                                   // createOffer waits until rtc.release()
//   uninstallFakeRtc()
export class FakeRTCPeerConnection {
  // Seen as a peer connection, so Vue's reactivity leaves it unwrapped as it does the real one.
  get [Symbol.toStringTag]() {
    return 'RTCPeerConnection'
  }

  constructor(config) {
    this.config = config
    this.transceivers = []
    this.calls = []
    this.remoteCandidates = []
    this.localDescription = null
    this.remoteDescription = null
    this.iceConnectionState = 'new'
    this.connectionState = 'new'
    this.closed = false
    this.onicecandidate = null
    this.ontrack = null
    this.oniceconnectionstatechange = null
    this.onconnectionstatechange = null
    this.n = FakeRTCPeerConnection.registry ? FakeRTCPeerConnection.registry.length + 1 : 0
    FakeRTCPeerConnection.registry?.push(this)
  }

  addTransceiver(kind, init) {
    this.calls.push('addTransceiver')
    this.transceivers.push({ kind, ...init })
  }

  async createOffer(options) {
    this.calls.push('createOffer')
    this.offerOptions = options
    const rtc = FakeRTCPeerConnection.control
    if (rtc?.hold) await new Promise((resolve) => rtc.waiting.push(resolve))
    return { type: 'offer', sdp: `v=0\r\no=- ${this.n} 2 IN IP4 127.0.0.1\r\nm=video 9 UDP/TLS/RTP/SAVPF 96\r\n` }
  }

  async setLocalDescription(description) {
    this.calls.push('setLocalDescription')
    this.localDescription = description
  }

  async setRemoteDescription(description) {
    this.calls.push('setRemoteDescription')
    if (FakeRTCPeerConnection.control?.failRemote?.(description)) throw new Error('InvalidAccessError: bad answer')
    this.remoteDescription = description
  }

  async addIceCandidate(init) {
    this.calls.push('addIceCandidate')
    if (FakeRTCPeerConnection.control?.failCandidate?.(init)) throw new Error('OperationError: bad candidate')
    this.remoteCandidates.push(init)
  }

  close() {
    this.calls.push('close')
    this.closed = true
    this.iceConnectionState = 'closed'
    this.connectionState = 'closed'
  }

  // The network's side.
  gather(line) {
    this.onicecandidate?.({ candidate: line === null ? null : { candidate: line, sdpMid: '0', sdpMLineIndex: 0 } })
  }

  setIceState(state) {
    this.iceConnectionState = state
    this.oniceconnectionstatechange?.({})
  }

  setConnectionState(state) {
    this.connectionState = state
    this.onconnectionstatechange?.({})
  }

  track(stream) {
    this.ontrack?.({ track: { kind: 'video' }, streams: stream ? [stream] : [] })
  }
}

export function installFakeRtc(target = globalThis) {
  const control = {
    all: [],
    waiting: [],
    hold: false,
    failRemote: null,
    failCandidate: null,
    release() {
      this.hold = false
      for (const resume of this.waiting.splice(0)) resume()
    },
  }
  FakeRTCPeerConnection.registry = control.all
  FakeRTCPeerConnection.control = control
  target.__realRTCPeerConnection ??= target.RTCPeerConnection
  target.RTCPeerConnection = FakeRTCPeerConnection
  return control
}

export function uninstallFakeRtc(target = globalThis) {
  if ('__realRTCPeerConnection' in target) target.RTCPeerConnection = target.__realRTCPeerConnection
  delete target.__realRTCPeerConnection
  FakeRTCPeerConnection.registry = undefined
  FakeRTCPeerConnection.control = undefined
}
