import { computed, ref } from 'vue'
import { defineStore } from 'pinia'
import { getRooms as readRooms } from '@/bridge/native-commands.js'
import { sameId } from '@/utils/ids.js'

// The operator's rooms with their cameras, as the local copy answers them.
export const useRoomsStore = defineStore('roomsStore', () => {
  const rooms = ref([])

  // The list itself, not a copy.
  const getRooms = computed(() => rooms.value)

  async function init() {
    rooms.value = await readRooms()
  }

  function getRoomNameById(id) {
    return rooms.value.find((room) => sameId(room.id, id))?.name ?? ''
  }

  function $reset() {
    rooms.value.splice(0)
  }

  return { rooms, getRooms, init, getRoomNameById, $reset }
})
