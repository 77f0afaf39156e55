import { markRaw } from 'vue'
import { useToast } from 'vue-toastification'
import { notificationSocketUrl } from '@/api/device.js'
import { alarmSoundUrl } from '@/assets/media.js'
import { useTranslate } from '@/locales/translate.js'
import { cloudId } from '@/utils/ids.js'
import { useArchiveStore } from './archive.js'
import { useDetectionStore } from './detection.js'

// The alarm sound: created once, started again whenever it ends, so it sounds until paused.
export function createAlarmSound() {
  const sound = new Audio(alarmSoundUrl)
  sound.addEventListener('ended', () => playAlarm(sound))
  return markRaw(sound)
}

// A refusal of the web view to play is ignored: the toast and the marks appear all the same.
export function playAlarm(sound) {
  try {
    const playing = sound.play()
    if (playing && typeof playing.catch === 'function') playing.catch(() => {})
  } catch {
    // nothing to do: the alarm stays silent
  }
}

// The notification side of the devices store: one socket per device, each message a detection.
// Runs inside the store's set-up (it needs the application's toasts and translations).
export function setupNotifications({ devices, websocketsNotification, links }) {
  const toast = useToast()
  const t = useTranslate()
  const alarmSound = createAlarmSound()

  function handleDetection(text) {
    let record
    try {
      record = JSON.parse(text)
    } catch {
      return
    }
    // Only an object can be a record; anything else is dropped like text that is not JSON.
    if (record === null || typeof record !== 'object' || Array.isArray(record)) return
    useDetectionStore().receiveDetection(record)
    const archive = useArchiveStore()
    const content = `${t('labels.room')} ${archive.getRoomName(record.camera_id)}\n${t('labels.camera')} ${archive.getCameraName(record.camera_id)}`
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

  // Opens the device's socket and keeps it: every close reopens it after a pause, with the same
  // device record, for as long as the round lasts.
  function openNotificationSocket(device, round = links.round) {
    if (!links.isCurrent(round)) return
    let socket
    try {
      socket = new WebSocket(notificationSocketUrl(device))
    } catch (error) {
      // An address that cannot be a WebSocket address never becomes one: not retried.
      console.error('Ошибка вебсокета: ', error)
      return
    }
    websocketsNotification[cloudId(device.id)] = socket
    socket.onopen = () => console.log('Соединение установлено')
    socket.onmessage = (event) => {
      if (links.isCurrent(round)) handleDetection(event.data)
    }
    socket.onclose = (event) => {
      console.log('Соединение закрыто, код: ', event.code)
      links.later(round, () => openNotificationSocket(device, round))
    }
    socket.onerror = (event) => {
      console.error('Ошибка вебсокета: ', event)
      socket.close()
    }
  }

  function initConnection() {
    for (const device of devices.value) openNotificationSocket(device)
  }

  return { alarmSound, initConnection, handleDetection }
}
