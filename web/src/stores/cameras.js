import { computed, markRaw, ref } from 'vue'
import { defineStore } from 'pinia'
import { useToast } from 'vue-toastification'
import ToastPhoto from '@/components/toast-photo.vue'
import { cameraCommandUrl, deviceHeaders, imageUrl } from '@/api/device.js'
import { useTranslate } from '@/locales/translate.js'
import { cloudId, sameId } from '@/utils/ids.js'
import { useDetectionStore } from './detection.js'
import { useDevicesStore } from './devices.js'
import { useRoomsStore } from './rooms.js'
import { clearIdMap, idMap } from './id-map.js'

export const OPEN_CAMERA_KEY = 'open-camera-id'
export const PHOTO_TOAST_MS = 4000

// One entry per camera of the rooms, { data, pc, iceCandidatesQueue, mediaStream }: where live
// video, the grid, the camera page and the camera controls meet. Also the grid's selection
// (keyed by the camera's plain id), the opened camera and the snapshot.
export const useCamerasStore = defineStore('camerasStore', () => {
  const toast = useToast()
  const t = useTranslate()

  const cameras = ref([])
  const selectedCameras = idMap()
  const openCameraId = ref(localStorage.getItem(OPEN_CAMERA_KEY))
  const selectCamera = ref(null)

  const entryOf = (id) => cameras.value.find((entry) => sameId(entry.data.id, id))

  // Appends, never empties: the sign-out empties the list before the next layout fills it.
  async function init() {
    for (const room of useRoomsStore().getRooms) {
      for (const camera of room.cameras ?? []) {
        cameras.value.push({ data: camera })
        selectedCameras[cloudId(camera.id)] = false
      }
    }
    // Every entry exists before any signalling socket can report its opening.
    const devicesStore = useDevicesStore()
    for (const device of devicesStore.devices) devicesStore.connectWebsocketForWebRTC(device)
  }

  const getSelectedCameras = computed(() => cameras.value.filter((entry) => selectedCameras[cloudId(entry.data.id)] === true))

  const getCamera = (id) => entryOf(id)?.data

  const getCameraDetails = () => getCamera(openCameraId.value)

  const getRoomId = (id) => entryOf(id)?.data.room_id ?? ''

  function getRoomName(id) {
    const camera = getCamera(id)
    if (!camera) return ''
    return useRoomsStore().rooms.find((room) => sameId(room.id, camera.room_id))?.name ?? ''
  }

  const isPtz = () => getCamera(openCameraId.value)?.is_ptz === true

  // Asks the camera's device for a snapshot; the toast shows it and opens it full-window on click.
  async function takePhoto(camera) {
    try {
      const device = useDevicesStore().getDevice(camera?.device_id)
      if (!device) throw new Error(`no device ${camera?.device_id} for camera ${camera?.id}`)
      const response = await fetch(cameraCommandUrl(device, camera.id, 'Ctrl/take-photo'), {
        method: 'PUT',
        headers: deviceHeaders(device),
      })
      if (!response.ok) throw new Error(`snapshot refused with status ${response.status}`)
      const reply = await response.json()
      const shot = {
        id: '',
        image_id: reply.id,
        camera_id: reply.camera_id,
        created_at: reply.created_at,
        dtct: { detected_at: reply.created_at, items: [] },
      }
      toast.success(
        { component: markRaw(ToastPhoto), props: { photo: imageUrl(device, reply.id), text: t('text.take-photo') } },
        { icon: false, timeout: PHOTO_TOAST_MS, onClick: () => useDetectionStore().clickOpenImageFullWindow(shot) },
      )
      return reply
    } catch (error) {
      toast.error(String(error?.message ?? error))
      return undefined
    }
  }

  // Shows a stream that arrived while no element was there to show it; nothing goes to the device.
  async function reconnectionCameraById(id) {
    const entry = entryOf(id)
    const element = document.getElementById(id)
    if (entry?.mediaStream && element) element.srcObject = entry.mediaStream
  }

  // Sign-out: every camera's peer connection is closed.
  function closePeerConnections() {
    for (const entry of cameras.value) {
      try {
        entry.pc?.close()
      } catch {
        // already closed
      }
    }
  }

  function $reset() {
    clearIdMap(selectedCameras)
    cameras.value.splice(0)
    selectCamera.value = null
    openCameraId.value = ''
  }

  return {
    cameras,
    selectedCameras,
    openCameraId,
    selectCamera,
    init,
    getSelectedCameras,
    getCamera,
    getCameraDetails,
    getRoomId,
    getRoomName,
    isPtz,
    takePhoto,
    reconnectionCameraById,
    closePeerConnections,
    $reset,
  }
})
