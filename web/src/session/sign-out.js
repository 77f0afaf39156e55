import { useCamerasStore } from '@/stores/cameras.js'
import { useDetectionStore } from '@/stores/detection.js'
import { useDevicesStore } from '@/stores/devices.js'
import { useStatesStore } from '@/stores/states.js'

// Signing out asks nothing and tells neither the cloud nor the native side. It also ends every
// link to the devices (sockets and peer connections, none reopening) and silences the alarm, so
// no detection reaches the sign-in page and the next layout starts with one socket per device.
// Nothing of the session stays for the next operator (token, detections, marks); the language is
// the operator's choice for the app, and stays.
export async function signOut(router) {
  const lang = localStorage.getItem('lang')
  localStorage.clear()
  if (lang !== null) localStorage.setItem('lang', lang)
  useStatesStore().$reset()
  useDetectionStore().endSession()
  const camerasStore = useCamerasStore()
  camerasStore.closePeerConnections()
  camerasStore.cameras = []
  useDevicesStore().closeConnections()
  await router.push('/auth')
}
