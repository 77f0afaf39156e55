import { useCamerasStore } from '@/stores/cameras.js'
import { useDevicesStore } from '@/stores/devices.js'
import { useStatesStore } from '@/stores/states.js'

// Signing out asks nothing and tells neither the cloud nor the native side. It also ends every
// link to the devices (sockets and peer connections, none reopening) and silences the alarm, so
// no detection reaches the sign-in page and the next layout starts with one socket per device.
export async function signOut(router) {
  localStorage.clear()
  useStatesStore().$reset()
  const camerasStore = useCamerasStore()
  camerasStore.closePeerConnections()
  camerasStore.cameras = []
  useDevicesStore().closeConnections()
  await router.push('/auth')
}
