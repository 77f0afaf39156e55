// The native side answers a stored record id as plain text only when it is made of ASCII letters,
// digits and underscores and is not digits alone; any other id comes back inside ⟨ and ⟩, with
// each ⟩ inside escaped by a backslash. The cloud knows the id as it sent it, so requests that
// name a record by the answered id take it back to that form first. A plain answer never starts
// with ⟨, so the two forms cannot be confused.
const OPEN = '\u27E8'
const CLOSE = '\u27E9'

export function cloudId(answered) {
  if (typeof answered !== 'string') return answered
  if (answered.length < 2 || !answered.startsWith(OPEN) || !answered.endsWith(CLOSE)) return answered
  return answered.slice(1, -1).replaceAll(`\\${CLOSE}`, CLOSE)
}

// Whether two ids name the same record, whichever form each came in: the native side answers a
// room's or device's `id` bracketed when it is not a plain identifier, while the cameras'
// `room_id` and `device_id` and the devices' own records (`camera_id`) keep the plain text.
export function sameId(a, b) {
  return cloudId(a) === cloudId(b)
}
