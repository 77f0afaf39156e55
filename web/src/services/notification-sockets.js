import { notificationSocketUrl } from '@/api/device.js'

// The devices' notification sockets: one per device, each message a detection record. The devices
// store opens them and receives, through the callbacks, each socket as it opens (`onSocket`) and
// each detection (`onDetection`); what a detection does (the alarm state, the toast, the sound)
// is the store's.

// The record of a message, or undefined for text that is not JSON or JSON that is not an object.
export function detectionOf(text) {
  let record
  try {
    record = JSON.parse(text)
  } catch {
    return undefined
  }
  if (record === null || typeof record !== 'object' || Array.isArray(record)) return undefined
  return record
}

// Opens the device's socket and keeps it: every close reopens it after a pause, with the same
// device record, for as long as the round of `links` lasts. Messages that arrive after the round
// has ended, or that are no record, are dropped.
export function openNotificationSocket(device, { links, onSocket, onDetection }, round = links.round) {
  if (!links.isCurrent(round)) return
  let socket
  try {
    socket = new WebSocket(notificationSocketUrl(device))
  } catch (error) {
    // An address that cannot be a WebSocket address never becomes one: not retried.
    console.error('Ошибка вебсокета: ', error)
    return
  }
  onSocket(socket)
  socket.onopen = () => console.log('Соединение установлено')
  socket.onmessage = (event) => {
    if (!links.isCurrent(round)) return
    const record = detectionOf(event.data)
    if (record) onDetection(record)
  }
  socket.onclose = (event) => {
    console.log('Соединение закрыто, код: ', event.code)
    links.later(round, () => openNotificationSocket(device, { links, onSocket, onDetection }, round))
  }
  socket.onerror = (event) => {
    console.error('Ошибка вебсокета: ', event)
    socket.close()
  }
}
