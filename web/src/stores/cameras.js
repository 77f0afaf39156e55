import { computed, markRaw, ref, toRef } from 'vue'
import { defineStore } from 'pinia'
import { useToast } from 'vue-toastification'
import ToastPhoto from '@/components/toast-photo.vue'
import { cameraCommandUrl, deviceFetch, deviceHeaders, imageUrl } from '@/api/device.js'
import { useTranslate } from '@/locales/translate.js'
import { clearIdMap, idMap } from '@/utils/id-map.js'
import { cloudId } from '@/utils/ids.js'
import { useCameraEntriesStore } from './camera-entries.js'
import { useDevicesStore } from './devices.js'
import { useImageWindowStore } from './image-window.js'
import { useRoomsStore } from './rooms.js'

export const OPEN_CAMERA_KEY = 'open-camera-id'
export const PHOTO_TOAST_MS = 4000

// One entry per camera of the rooms, { data, pc, iceCandidatesQueue, mediaStream }: where live
// video, the grid, the camera page and the camera controls meet. The list itself is the camera
// entries store's, shown here as `cameras`. Also the grid's selection (keyed by the camera's plain
// id), the opened camera and the snapshot.
export const useCamerasStore = defineStore('camerasStore', () => {
  const toast = useToast()
  const t = useTranslate()

  const entries = useCameraEntriesStore()
  const cameras = toRef(entries, 'cameras')
  const selectedCameras = idMap()
  const openCameraId = ref(localStorage.getItem(OPEN_CAMERA_KEY))
  const selectCamera = ref(null)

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

  const getCamera = (id) => entries.getCamera(id)

  const getCameraDetails = () => getCamera(openCameraId.value)

  const getRoomId = (id) => entries.getRoomId(id)

  const getRoomName = (id) => entries.getRoomName(id)

  const isPtz = () => getCamera(openCameraId.value)?.is_ptz === true

  // Asks the camera's device for a snapshot; the toast shows it and opens it full-window on click.
  async function takePhoto(camera) {
    try {
      const device = useDevicesStore().getDevice(camera?.device_id)
      if (!device) throw new Error(`no device ${camera?.device_id} for camera ${camera?.id}`)
      const response = await deviceFetch(cameraCommandUrl(device, camera.id, 'Ctrl/take-photo'), {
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
        { icon: false, timeout: PHOTO_TOAST_MS, onClick: () => useImageWindowStore().open(shot) },
      )
      return reply
    } catch (error) {
      toast.error(String(error?.message ?? error))
      return undefined
    }
  }

  // Shows a stream that arrived while no element was there to show it; nothing goes to the device.
  async function reconnectionCameraById(id) {
    const entry = entries.entryOf(id)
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
