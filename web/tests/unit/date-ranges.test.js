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
  // Ahead of UTC, first local hours of 1 December (still 30 November in UTC): every range starts
  // at local midnight, five hours before the UTC one.
  ['Asia/Tashkent', '2025-11-30T20:30:00.000Z', ['2025-11-30T19:00:00.000Z', '2025-12-01T18:59:59.999Z'],
    ['2025-11-30T19:00:00.000Z', '2025-12-07T18:59:59.999Z'], ['2025-11-30T19:00:00.000Z', '2025-12-31T18:59:59.999Z']],
  // Behind UTC, late on a local Sunday evening (already Monday in UTC): still the local Sunday.
  ['America/New_York', '2025-01-13T02:30:00.000Z', ['2025-01-12T05:00:00.000Z', '2025-01-13T04:59:59.999Z'],
    ['2025-01-06T05:00:00.000Z', '2025-01-13T04:59:59.999Z'], ['2025-01-01T05:00:00.000Z', '2025-02-01T04:59:59.999Z']],
  // The spring clock change: the day it happens is 23 hours long, and the ends take summer time.
  ['America/New_York', '2025-03-10T02:30:00.000Z', ['2025-03-09T05:00:00.000Z', '2025-03-10T03:59:59.999Z'],
    ['2025-03-03T05:00:00.000Z', '2025-03-10T03:59:59.999Z'], ['2025-03-01T05:00:00.000Z', '2025-04-01T03:59:59.999Z']],
  // Mid-month, ahead of UTC, ordinary hours.
  ['Europe/Moscow', '2025-04-16T09:00:00.000Z', ['2025-04-15T21:00:00.000Z', '2025-04-16T20:59:59.999Z'],
    ['2025-04-13T21:00:00.000Z', '2025-04-20T20:59:59.999Z'], ['2025-03-31T21:00:00.000Z', '2025-04-30T20:59:59.999Z']],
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
