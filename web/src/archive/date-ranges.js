// Ranges of the archive date filter. The calendar day is found in local time and the time of
// day is then set in UTC, so the UTC range follows the operator's local day steps.

const startOfUtcDay = (date) => (date.setUTCHours(0, 0, 0, 0), date)
const endOfUtcDay = (date) => (date.setUTCHours(23, 59, 59, 999), date)

const range = (start, end) => ({ start: start.toISOString(), end: end.toISOString() })

// The UTC day current at `now`.
export function todayRange(now = new Date()) {
  return range(startOfUtcDay(new Date(now)), endOfUtcDay(new Date(now)))
}

// Monday to Sunday of the local week of `now`.
export function weekRange(now = new Date()) {
  const start = new Date(now)
  const weekday = start.getDay()
  start.setDate(start.getDate() - (weekday === 0 ? 6 : weekday - 1))
  startOfUtcDay(start)
  const end = new Date(start)
  end.setDate(end.getDate() + 6)
  return range(start, endOfUtcDay(end))
}

// The 1st to the last day of the local month of `now`.
export function monthRange(now = new Date()) {
  const start = new Date(now)
  start.setDate(1)
  startOfUtcDay(start)
  const end = new Date(start)
  end.setMonth(end.getMonth() + 1)
  end.setDate(0)
  return range(start, endOfUtcDay(end))
}
