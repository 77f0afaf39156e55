import { ref } from 'vue'
import { defineStore } from 'pinia'
import { sameId } from '@/utils/ids.js'
import { useRoomsStore } from './rooms.js'

// The camera entries, one per camera of the rooms: { data, pc, iceCandidatesQueue, mediaStream },
// and the look-ups of a camera by its id. The cameras store fills and empties the list and shows
// it as its own `cameras`; the devices store's live video keeps each camera's peer connection and
// stream on its entry; the detection, archive and devices stores find cameras, their rooms and
// their names here.
export const useCameraEntriesStore = defineStore('cameraEntriesStore', () => {
  const cameras = ref([])

  const entryOf = (id) => cameras.value.find((entry) => sameId(entry.data.id, id))

  const entriesOfDevice = (deviceId) => cameras.value.filter((entry) => sameId(entry.data.device_id, deviceId))

  const getCamera = (id) => entryOf(id)?.data

  const getRoomId = (id) => entryOf(id)?.data.room_id ?? ''

  function getRoomName(id) {
    const camera = getCamera(id)
    return camera ? useRoomsStore().getRoomNameById(camera.room_id) : ''
  }

  const getCameraName = (id) => getCamera(id)?.name ?? ''

  return { cameras, entryOf, entriesOfDevice, getCamera, getRoomId, getRoomName, getCameraName }
})
