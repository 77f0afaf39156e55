import { computed, ref } from 'vue'
import { defineStore } from 'pinia'
import { getDetectionPercent } from '@/detection/record.js'
import { clearIdMap, idMap } from '@/utils/id-map.js'
import { cloudId } from '@/utils/ids.js'
import { useCameraEntriesStore } from './camera-entries.js'
import { useImageWindowStore } from './image-window.js'

// The alarm state of the detections that the devices report. Each detection marks its camera
// and room and counts one more open toast; the alarm ends when the last of those toasts closes.
// The sockets, the toasts and the sound are the devices store's; it reports here.
export const useDetectionStore = defineStore('detectionStore', () => {
  const isDetected = ref(false)
  const notificationsData = ref([])
  const notificationData = ref(null)
  const detectionCamerasId = idMap()
  const detectionRoomsId = idMap()
  const lastToastIndex = ref(0)
  const isShowFullWindow = ref(false)
  const imageSrc = ref('')

  // One detection: the banner on, the record at the head of the list, its camera and room marked,
  // one more open toast.
  function receiveDetection(record) {
    isDetected.value = true
    notificationsData.value.unshift(record)
    detectionCamerasId[cloudId(record.camera_id)] = true
    detectionRoomsId[cloudId(useCameraEntriesStore().getRoomId(record.camera_id))] = true
    lastToastIndex.value += 1
  }

  // A detection toast closed; with the last one the alarm state ends.
  function detectionToastClosed() {
    // A toast of an ended session closing counts for nothing.
    if (lastToastIndex.value === 0) return
    lastToastIndex.value -= 1
    if (lastToastIndex.value === 0) {
      isDetected.value = false
      clearIdMap(detectionCamerasId)
      clearIdMap(detectionRoomsId)
    }
  }

  function clickOpenImageFullWindow(record) {
    useImageWindowStore().open(record)
  }

  // The list and the banner go; toasts, marks, the count and the sound stay.
  function clearNotifications() {
    notificationsData.value = []
    isDetected.value = false
  }

  const clearDetectionCamerasId = () => clearIdMap(detectionCamerasId)
  const clearDetectionRoomsId = () => clearIdMap(detectionRoomsId)

  const percentOf = (className) => {
    const items = notificationData.value?.dtct?.items
    return items ? getDetectionPercent(items, className) : '0.00'
  }
  const getFirePercent = computed(() => percentOf('Fire'))
  const getSmokePercent = computed(() => percentOf('Smoke'))

  // Sign-out: the list, the banner, every mark and the count of open toasts go, so the next
  // sign-in starts clean.
  function endSession() {
    isDetected.value = false
    notificationsData.value.splice(0)
    notificationData.value = null
    clearIdMap(detectionCamerasId)
    clearIdMap(detectionRoomsId)
    lastToastIndex.value = 0
  }

  function $reset() {
    isDetected.value = false
    notificationsData.value.splice(0)
    clearIdMap(detectionCamerasId)
  }

  return {
    isDetected,
    notificationsData,
    notificationData,
    detectionCamerasId,
    detectionRoomsId,
    lastToastIndex,
    isShowFullWindow,
    imageSrc,
    receiveDetection,
    detectionToastClosed,
    clickOpenImageFullWindow,
    clearNotifications,
    clearDetectionCamerasId,
    clearDetectionRoomsId,
    endSession,
    getFirePercent,
    getSmokePercent,
    $reset,
  }
})
