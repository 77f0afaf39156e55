import { reactive } from 'vue'

// Maps keyed by record ids. Without a prototype, an id such as "__proto__" or "constructor" is
// an ordinary key like any other. Ids are kept in their plain form (cloudId), the form in which
// the devices' records and the cameras' `room_id` and `device_id` name them.
// The stores keep their selections, marks and socket tables in them.
export const idMap = () => reactive(Object.create(null))

export function clearIdMap(map) {
  for (const key of Object.keys(map)) delete map[key]
}
