import { ref } from 'vue'
import { defineStore } from 'pinia'
import { imageUrl } from '@/api/device.js'
import { useCamerasStore } from './cameras.js'
import { useDevicesStore } from './devices.js'
import { useRoomsStore } from './rooms.js'

// The device image archive. This holds the lookups that every view of a device image uses and
// the record that the full-window viewer shows; the date queries and the camera pages' lists
// join it with the archive pages.
export const useArchiveStore = defineStore('archiveStore', () => {
  const selectImage = ref(null)

  // The device is found through the camera, never through a field of the record.
  function getImageSrc(imageId, cameraId) {
    const camera = useCamerasStore().getCamera(cameraId)
    const device = camera ? useDevicesStore().getDevice(camera.device_id) : undefined
    return imageUrl(device, imageId)
  }

  function getRoomName(cameraId) {
    const camera = useCamerasStore().getCamera(cameraId)
    return camera ? useRoomsStore().getRoomNameById(camera.room_id) : ''
  }

  function getCameraName(cameraId) {
    return useCamerasStore().getCamera(cameraId)?.name ?? ''
  }

  function $reset() {
    selectImage.value = null
  }

  return { selectImage, getImageSrc, getRoomName, getCameraName, $reset }
})
