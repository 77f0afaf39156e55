// The signalling side of the devices store: one socket per device for the cameras' live video.
// Live video is not part of this build yet, so opening a device's signalling socket only says so;
// `websocketsWebRTC` stays empty.
export const SIGNALLING_MISSING = 'live video signalling is not available in this build'

export function setupSignalling() {
  function connectWebsocketForWebRTC(device) {
    console.warn(`${SIGNALLING_MISSING} (device ${device?.id})`)
    return new Error(SIGNALLING_MISSING)
  }

  return { connectWebsocketForWebRTC }
}
