import { endOfDay, endOfMonth, endOfWeek, startOfDay, startOfMonth, startOfWeek } from 'date-fns'

// Ranges of the archive date filter, from local midnight to the last millisecond of the local
// day, sent as UTC instants. Computed by the date library in the operator's own zone, so clock
// changes and the zone's offset from UTC fall where the operator's calendar puts them.

const range = (start, end) => ({ start: start.toISOString(), end: end.toISOString() })
const mondayFirst = { weekStartsOn: 1 }

// The local day of `now`.
export function todayRange(now = new Date()) {
  return range(startOfDay(now), endOfDay(now))
}

// Monday to Sunday of the local week of `now`.
export function weekRange(now = new Date()) {
  return range(startOfWeek(now, mondayFirst), endOfWeek(now, mondayFirst))
}

// The 1st to the last day of the local month of `now`.
export function monthRange(now = new Date()) {
  return range(startOfMonth(now), endOfMonth(now))
}
