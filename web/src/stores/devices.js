import { markRaw, ref } from 'vue'
import { defineStore } from 'pinia'
import { useToast } from 'vue-toastification'
import { streamingUrl } from '@/api/device.js'
import { getDevices } from '@/bridge/native-commands.js'
import { useTranslate } from '@/locales/translate.js'
import { createAlarmSound, playAlarm } from '@/services/alarm-sound.js'
import { createLinkKeeper } from '@/services/device-links.js'
import { openNotificationSocket } from '@/services/notification-sockets.js'
import { createSignalling } from '@/services/signalling.js'
import { clearIdMap, idMap } from '@/utils/id-map.js'
import { cloudId, sameId } from '@/utils/ids.js'
import { useCameraEntriesStore } from './camera-entries.js'
import { useDetectionStore } from './detection.js'

// The operator's edge devices and the sockets to them: one notification socket and one
// signalling socket per device, keyed by the device's id in its plain form. The services open and
// keep the sockets and peer connections; this store holds them, and for each detection that a
// notification socket brings it raises the alarm: the detection store's state, a sticky toast
// naming room and camera, and the sound.
export const useDevicesStore = defineStore('devicesStore', () => {
  const toast = useToast()
  const t = useTranslate()
  const alarmSound = createAlarmSound()

  const devices = ref([])
  const websocketsNotification = idMap()
  const websocketsWebRTC = idMap()
  const links = createLinkKeeper()
  const entries = useCameraEntriesStore()

  function raiseAlarm(record) {
    useDetectionStore().receiveDetection(record)
    const content = `${t('labels.room')} ${entries.getRoomName(record.camera_id)}\n${t('labels.camera')} ${entries.getCameraName(record.camera_id)}`
    toast.error(content, {
      timeout: false,
      onClose() {
        // Every close pauses the sound, also while other detection toasts stay open.
        alarmSound.pause()
        useDetectionStore().detectionToastClosed()
      },
    })
    playAlarm(alarmSound)
  }

  function initConnection() {
    for (const device of devices.value) {
      openNotificationSocket(device, {
        links,
        onSocket: (socket) => {
          websocketsNotification[cloudId(device.id)] = socket
        },
        onDetection: raiseAlarm,
      })
    }
  }

  // A stream is kept on the camera's entry and shown at once if the camera's element is there.
  const signalling = createSignalling({
    links,
    entryOf: (id) => entries.entryOf(id),
    entriesOf: (deviceId) => entries.entriesOfDevice(deviceId),
    onSocket: (device, socket) => {
      websocketsWebRTC[cloudId(device.id)] = socket
    },
    onStream: (camera, stream) => {
      const entry = entries.entryOf(camera.id)
      if (entry) entry.mediaStream = markRaw(stream)
      const element = document.getElementById(camera.id)
      if (element) element.srcObject = stream
    },
  })

  async function initDevices() {
    devices.value = await getDevices()
    initConnection()
  }

  function getDevice(id) {
    return devices.value.find((device) => sameId(device.id, id))
  }

  function getUrlConnectionCamera(camera) {
    const url = streamingUrl(getDevice(camera?.device_id), camera?.id)
    console.info(url)
    return url
  }

  // "Hide": the list and the banner go and the alarm falls silent; the toasts stay, each naming
  // its room and camera, and the next detection sounds again.
  function hideDetections() {
    useDetectionStore().clearNotifications()
    alarmSound.pause()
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
    alarmSound.pause()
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
    alarmSound,
    initDevices,
    initConnection,
    getDevice,
    getUrlConnectionCamera,
    connectWebsocketForWebRTC: signalling.connectWebsocketForWebRTC,
    initializePeerConnection: signalling.initializePeerConnection,
    reconnectWebRTC: signalling.reconnectWebRTC,
    closeConnections,
    hideDetections,
    $reset,
  }
})
