import { ref } from 'vue'
import { defineStore } from 'pinia'
import { invoke } from '@/bridge/invoke.js'
import { streamingUrl } from '@/api/device.js'
import { sameId } from '@/utils/ids.js'
import { createLinkKeeper } from './device-links.js'
import { setupNotifications } from './device-notifications.js'
import { setupSignalling } from './device-signalling.js'
import { clearIdMap, idMap } from './id-map.js'

// The operator's edge devices and the sockets to them: one notification socket and one
// signalling socket per device, keyed by the device's id in its plain form.
export const useDevicesStore = defineStore('devicesStore', () => {
  const devices = ref([])
  const websocketsNotification = idMap()
  const websocketsWebRTC = idMap()
  const links = createLinkKeeper()

  const notifications = setupNotifications({ devices, websocketsNotification, links })
  const signalling = setupSignalling({ websocketsWebRTC, links })

  async function initDevices() {
    devices.value = await invoke('get_devices')
    notifications.initConnection()
  }

  function getDevice(id) {
    return devices.value.find((device) => sameId(device.id, id))
  }

  function getUrlConnectionCamera(camera) {
    const url = streamingUrl(getDevice(camera?.device_id), camera?.id)
    console.info(url)
    return url
  }

  // Sign-out: no socket reopens any more, every open one is closed, and the alarm falls silent.
  function closeConnections() {
    links.endRound()
    for (const map of [websocketsNotification, websocketsWebRTC]) {
      for (const socket of Object.values(map)) {
        try {
          socket.close()
        } catch {
          // already closed
        }
      }
      clearIdMap(map)
    }
    notifications.alarmSound.pause()
  }

  // Empties the lists only; the sockets themselves stay as they are.
  function $reset() {
    devices.value.splice(0)
    clearIdMap(websocketsNotification)
    clearIdMap(websocketsWebRTC)
  }

  return {
    devices,
    websocketsNotification,
    websocketsWebRTC,
    alarmSound: notifications.alarmSound,
    initDevices,
    initConnection: notifications.initConnection,
    getDevice,
    getUrlConnectionCamera,
    connectWebsocketForWebRTC: signalling.connectWebsocketForWebRTC,
    initializePeerConnection: signalling.initializePeerConnection,
    reconnectWebRTC: signalling.reconnectWebRTC,
    closeConnections,
    $reset,
  }
})
