import { reactive, ref, toRef } from 'vue'
import { defineStore } from 'pinia'
import { DEVICE_TIMEOUT_MS, deviceFetch, deviceHeaders, deviceUrl, imageUrl } from '@/api/device.js'
import { cloudId } from '@/utils/ids.js'
import { useCameraEntriesStore } from './camera-entries.js'
import { useDevicesStore } from './devices.js'
import { useImageWindowStore } from './image-window.js'

export const PAGE_SIZE = 25
export const ARCHIVE_TIMEOUT_MS = 2000

// GET of a JSON body from a device; `timeoutMs` aborts a device that does not answer in time.
async function getJson(url, device, timeoutMs) {
  const response = await deviceFetch(url, { method: 'GET', headers: deviceHeaders(device) }, timeoutMs)
  if (!response.ok) throw new Error(`device answered with status ${response.status}`)
  return await response.json()
}

// The device image archive: the records of the last date query, the part of them that passes
// the camera filter with its paging, the camera page's image list and the record that the
// full-window viewer shows (the image window store's, shown here as `selectImage`).
export const useArchiveStore = defineStore('archiveStore', () => {
  const entries = useCameraEntriesStore()
  const archiveData = ref([])
  const filteredArchiveData = ref([])
  const pagination = reactive({ count: 0, current: 1 })
  const filterByCameras = reactive({})
  const isLoaded = ref(true)
  const imagesByCamera = ref([])
  const selectImage = toRef(useImageWindowStore(), 'selectImage')

  // Each date query takes a number; a query overtaken by a newer one stops writing, so two
  // overlapping queries never mix their records.
  let query = 0

  async function filterByDate(range, kind) {
    const mine = ++query
    isLoaded.value = false
    archiveData.value = []
    const path = kind === 0 ? '/desktop/notification' : '/desktop/image_with_notifications'
    for (const device of [...useDevicesStore().devices]) {
      const url = deviceUrl(device, path, { query: [['from', range?.start], ['to', range?.end]] })
      console.log(url)
      try {
        const reply = await getJson(url, device, ARCHIVE_TIMEOUT_MS)
        if (mine !== query) return
        if (!Array.isArray(reply)) throw new Error('archive reply is not a list')
        archiveData.value.push(...reply)
        isLoaded.value = true
      } catch (error) {
        if (mine !== query) return
        console.log(error)
      }
    }
    if (mine !== query) return
    initFilteredArchiveData()
  }

  function initFilteredArchiveData() {
    filteredArchiveData.value = archiveData.value.filter((record) => filterByCameras[cloudId(record?.camera_id)] === true)
    pagination.count = filteredArchiveData.value.length / PAGE_SIZE
    pagination.current = 1
    isLoaded.value = true
  }

  // A page lands only in the list it was asked for: once the list has been replaced (the camera
  // page opened again, perhaps for another camera), a late reply is dropped.
  async function initImagesByCamera(cameraId, device, offset = 0) {
    const list = imagesByCamera.value
    try {
      const url = deviceUrl(device, '/api/image_with_notifications', {
        query: [['offset', offset], ['camera_id', cloudId(cameraId)]],
      })
      const reply = await getJson(url, device, DEVICE_TIMEOUT_MS)
      if (imagesByCamera.value !== list) return undefined
      if (!reply || !Array.isArray(reply.items)) throw new Error('camera page reply has no items')
      imagesByCamera.value.push(...reply.items)
      return { pageCount: reply.page_count, nextPage: reply.next_page }
    } catch (error) {
      console.warn(error)
      return undefined
    }
  }

  // The device is found through the camera, never through a field of the record.
  function getImageSrc(imageId, cameraId) {
    const camera = entries.getCamera(cameraId)
    const device = camera ? useDevicesStore().getDevice(camera.device_id) : undefined
    try {
      return imageUrl(device, imageId)
    } catch (error) {
      // An id that cannot be one address segment shows no image rather than breaking the page.
      console.warn(error)
      return ''
    }
  }

  const getRoomName = (cameraId) => entries.getRoomName(cameraId)

  const getCameraName = (cameraId) => entries.getCameraName(cameraId)

  function $reset() {
    query++
    archiveData.value.splice(0)
    filteredArchiveData.value.splice(0)
    imagesByCamera.value.splice(0)
    isLoaded.value = true
    selectImage.value = null
    pagination.count = 0
    pagination.current = 1
    for (const key of Object.keys(filterByCameras)) delete filterByCameras[key]
  }

  return {
    archiveData,
    filteredArchiveData,
    pagination,
    filterByCameras,
    isLoaded,
    imagesByCamera,
    selectImage,
    filterByDate,
    initFilteredArchiveData,
    initImagesByCamera,
    getImageSrc,
    getRoomName,
    getCameraName,
    $reset,
  }
})
