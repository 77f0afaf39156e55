import { afterEach, describe, expect, it, vi } from 'vitest'
import { monthRange, todayRange, weekRange } from '@/archive/date-ranges.js'

// The ranges read local time; each row runs in its own zone on a fake clock.
const savedTz = process.env.TZ
afterEach(() => {
  process.env.TZ = savedTz
  vi.useRealTimers()
})

const day = (d) => [`${d}T00:00:00.000Z`, `${d}T23:59:59.999Z`]
const span = (a, b) => [`${a}T00:00:00.000Z`, `${b}T23:59:59.999Z`]

describe.each([
  // zone, now (UTC), today, week, month
  ['UTC', '2025-03-05T12:00:00.000Z', day('2025-03-05'), span('2025-03-03', '2025-03-09'), span('2025-03-01', '2025-03-31')],
  // Sunday: the week began six days before.
  ['UTC', '2025-03-09T10:00:00.000Z', day('2025-03-09'), span('2025-03-03', '2025-03-09'), span('2025-03-01', '2025-03-31')],
  // Monday starts its own week.
  ['UTC', '2025-03-10T10:00:00.000Z', day('2025-03-10'), span('2025-03-10', '2025-03-16'), span('2025-03-01', '2025-03-31')],
  // Leap February.
  ['UTC', '2024-02-15T10:00:00.000Z', day('2024-02-15'), span('2024-02-12', '2024-02-18'), span('2024-02-01', '2024-02-29')],
  ['UTC', '2025-02-15T10:00:00.000Z', day('2025-02-15'), span('2025-02-10', '2025-02-16'), span('2025-02-01', '2025-02-28')],
  // Ahead of UTC, first local hours of 1 December (still 30 November in UTC): today is the UTC day,
  // the week and month steps are local and their times are UTC.
  ['Asia/Tashkent', '2025-11-30T20:30:00.000Z', day('2025-11-30'), span('2025-11-30', '2025-12-06'), span('2025-11-30', '2025-11-30')],
  // Behind UTC, late on a local Sunday evening (already Monday in UTC): one UTC day later.
  ['America/New_York', '2025-01-13T02:30:00.000Z', day('2025-01-13'), span('2025-01-07', '2025-01-13'), span('2025-01-02', '2025-02-01')],
  // The same across the spring clock change: the end steps from the start in local days, so the
  // lost hour keeps it on the UTC day before.
  ['America/New_York', '2025-03-10T02:30:00.000Z', day('2025-03-10'), span('2025-03-04', '2025-03-09'), span('2025-03-02', '2025-03-31')],
  // Mid-month, ahead of UTC, ordinary hours.
  ['Europe/Moscow', '2025-04-16T09:00:00.000Z', day('2025-04-16'), span('2025-04-14', '2025-04-20'), span('2025-04-01', '2025-04-30')],
])('in %s at %s', (zone, now, today, week, month) => {
  const at = () => {
    process.env.TZ = zone
    vi.useFakeTimers({ now: new Date(now) })
    return new Date()
  }
  const pair = (r) => [r.start, r.end]
  it('today', () => expect(pair(todayRange(at()))).toEqual(today))
  it('week', () => expect(pair(weekRange(at()))).toEqual(week))
  it('month', () => expect(pair(monthRange(at()))).toEqual(month))
})
