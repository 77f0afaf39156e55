import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises } from '@vue/test-utils'
import { useArchiveStore } from '@/stores/archive.js'
import { useDevicesStore } from '@/stores/devices.js'
import { createUiContext } from '../stand-ins/ui-context.js'
import { makeRecord } from '../stand-ins/fixtures.js'

let ui
let requests
// Answers by device host: a list, a status number, 'hang' (never answers, honours abort).
let answers
beforeEach(() => {
  vi.useFakeTimers()
  ui = createUiContext({})
  vi.spyOn(console, 'log').mockImplementation(() => {})
  vi.spyOn(console, 'warn').mockImplementation(() => {})
  requests = []
  answers = {}
  vi.stubGlobal('fetch', (url, init) => {
    requests.push({ url, init })
    const host = new URL(url).hostname
    const answer = typeof answers[host] === 'function' ? answers[host](url) : answers[host]
    if (answer === 'hang' || answer instanceof Promise) {
      return new Promise((resolve, reject) => {
        init.signal?.addEventListener('abort', () => reject(init.signal.reason))
        if (answer instanceof Promise) answer.then(resolve)
      })
    }
    if (typeof answer === 'number') return Promise.resolve(new Response('{}', { status: answer }))
    return Promise.resolve(new Response(JSON.stringify(answer ?? [])))
  })
})
afterEach(() => {
  ui?.dispose()
  vi.useRealTimers()
  vi.unstubAllGlobals()
  vi.restoreAllMocks()
})

const device = (n) => ({ id: `dev_${n}`, ip: `10.0.0.${n}`, port: 8080 + n, token: `tok-${n}` })
const range = { start: '2025-03-05T00:00:00.000Z', end: '2025-03-05T23:59:59.999Z' }

function withDevices(...list) {
  useDevicesStore().devices = list
  return useArchiveStore()
}

describe('date queries', () => {
  it('ask each device in turn with the range, the token and the kind path, then filter', async () => {
    const archive = withDevices(device(1), device(2))
    const a = makeRecord({ camera_id: 'cam_1', fire: 0.9 })
    const b = makeRecord({ camera_id: 'cam_2' })
    answers['10.0.0.1'] = [a]
    answers['10.0.0.2'] = [b]
    archive.filterByCameras.cam_1 = true
    await archive.filterByDate(range, 0)
    expect(requests.map((r) => r.url)).toEqual([
      'http://10.0.0.1:8081/desktop/notification?from=2025-03-05T00%3A00%3A00.000Z&to=2025-03-05T23%3A59%3A59.999Z',
      'http://10.0.0.2:8082/desktop/notification?from=2025-03-05T00%3A00%3A00.000Z&to=2025-03-05T23%3A59%3A59.999Z',
    ])
    expect(requests.map((r) => r.init.headers.Authorization)).toEqual(['tok-1', 'tok-2'])
    expect(archive.archiveData).toEqual([a, b])
    expect(archive.filteredArchiveData).toEqual([a])
    expect(archive.isLoaded).toBe(true)
  })

  it.each([[1], [2], [-1]])('kind %s asks for all images', async (kind) => {
    const archive = withDevices(device(1))
    await archive.filterByDate(range, kind)
    expect(new URL(requests[0].url).pathname).toBe('/desktop/image_with_notifications')
  })

  it('with no devices makes no request and ends empty and loaded', async () => {
    const archive = withDevices()
    await archive.filterByDate(range, 0)
    expect(requests).toEqual([])
    expect(archive.archiveData).toEqual([])
    expect(archive.isLoaded).toBe(true)
  })

  it('skip a device that does not answer within 2000 ms, an error status or a non-list', async () => {
    const archive = withDevices(device(1), device(2), device(3), device(4))
    const kept = makeRecord({ camera_id: 'cam_1' })
    answers['10.0.0.1'] = 'hang'
    answers['10.0.0.2'] = 500
    answers['10.0.0.3'] = { items: [] }
    answers['10.0.0.4'] = [kept]
    archive.filterByCameras.cam_1 = true
    const done = archive.filterByDate(range, 0)
    await flushPromises()
    expect(requests).toHaveLength(1)
    expect(archive.isLoaded).toBe(false)
    await vi.advanceTimersByTimeAsync(1999)
    expect(requests).toHaveLength(1)
    await vi.advanceTimersByTimeAsync(1)
    await done
    expect(requests).toHaveLength(4)
    expect(archive.archiveData).toEqual([kept])
    expect(archive.filteredArchiveData).toEqual([kept])
  })

  it('turn loaded on the first answer while the filtered list keeps the previous result', async () => {
    const archive = withDevices(device(1), device(2))
    const old = makeRecord({ camera_id: 'cam_1' })
    archive.archiveData = [old]
    archive.filterByCameras.cam_1 = true
    archive.initFilteredArchiveData()
    let release
    answers['10.0.0.1'] = [makeRecord({ camera_id: 'cam_1' })]
    answers['10.0.0.2'] = new Promise((r) => (release = r))
    const done = archive.filterByDate(range, 0)
    await flushPromises()
    expect(archive.isLoaded).toBe(true)
    expect(archive.filteredArchiveData).toEqual([old])
    release(new Response('[]'))
    await done
    expect(archive.filteredArchiveData).toHaveLength(1)
    expect(archive.filteredArchiveData[0]).not.toBe(old)
  })

  it('an overtaken query writes nothing, so overlapping queries never mix or duplicate', async () => {
    const archive = withDevices(device(1), device(2))
    let releaseFirst
    const first = makeRecord({ camera_id: 'cam_1' })
    answers['10.0.0.1'] = new Promise((r) => (releaseFirst = r))
    answers['10.0.0.2'] = [makeRecord({ camera_id: 'cam_1' })]
    archive.filterByCameras.cam_1 = true
    const older = archive.filterByDate(range, 0)
    await flushPromises()
    answers['10.0.0.1'] = []
    const newer = archive.filterByDate(range, 1)
    await newer
    releaseFirst(new Response(JSON.stringify([first])))
    await older
    expect(archive.archiveData).toEqual([answers['10.0.0.2'][0]])
    expect(archive.filteredArchiveData).toEqual([answers['10.0.0.2'][0]])
    expect(requests).toHaveLength(3)
  })
})

describe('camera filter and paging', () => {
  it.each([
    [0, 0],
    [25, 1],
    [26, 1.04],
    [50, 2],
  ])('%i filtered records give a page count of %s', (n, count) => {
    const archive = withDevices()
    archive.archiveData = Array.from({ length: n }, () => makeRecord({ camera_id: 'cam_1' }))
    archive.filterByCameras.cam_1 = true
    archive.pagination.current = 3
    archive.initFilteredArchiveData()
    expect(archive.pagination.count).toBe(count)
    expect(archive.pagination.current).toBe(1)
  })

  it('let only cameras with a true entry through, whichever form the id came in', () => {
    const archive = withDevices()
    const recs = ['cam_1', 'cam 2', 'cam_3', 'cam_4'].map((camera_id) => makeRecord({ camera_id }))
    archive.archiveData = recs
    archive.initFilteredArchiveData()
    expect(archive.filteredArchiveData).toEqual([])
    archive.filterByCameras.cam_1 = true
    archive.filterByCameras['cam 2'] = true
    archive.filterByCameras.cam_3 = false
    delete archive.filterByCameras['cam 2']
    archive.initFilteredArchiveData()
    expect(archive.filteredArchiveData).toEqual([recs[0]])
  })
})

describe('camera image pages', () => {
  it('append each page in reply order, a page asked twice twice, with encoded values', async () => {
    const archive = withDevices()
    const items = [makeRecord({ camera_id: 'cam 2' }), makeRecord({ camera_id: 'cam 2' })]
    answers['10.0.0.1'] = { items, page_count: 3, next_page: 1 }
    expect(await archive.initImagesByCamera('\u27E8cam 2\u27E9', device(1))).toEqual({ pageCount: 3, nextPage: 1 })
    expect(await archive.initImagesByCamera('\u27E8cam 2\u27E9', device(1))).toEqual({ pageCount: 3, nextPage: 1 })
    expect(requests[0].url).toBe('http://10.0.0.1:8081/api/image_with_notifications?offset=0&camera_id=cam%202')
    expect(requests[0].init.headers.Authorization).toBe('tok-1')
    expect(archive.imagesByCamera).toEqual([...items, ...items])
  })

  it('a failed page leaves the list and gives nothing', async () => {
    const archive = withDevices()
    archive.imagesByCamera = [makeRecord()]
    answers['10.0.0.1'] = 404
    expect(await archive.initImagesByCamera('cam_1', device(1), 2)).toBeUndefined()
    expect(archive.imagesByCamera).toHaveLength(1)
    expect(console.warn).toHaveBeenCalled()
  })
})

describe('reset', () => {
  it('empties everything and drops a running query', async () => {
    const archive = withDevices(device(1))
    let release
    answers['10.0.0.1'] = new Promise((r) => (release = r))
    archive.filterByCameras.cam_1 = true
    const done = archive.filterByDate(range, 0)
    await flushPromises()
    archive.$reset()
    release(new Response(JSON.stringify([makeRecord()])))
    await done
    expect(archive.archiveData).toEqual([])
    expect(archive.filteredArchiveData).toEqual([])
    expect({ ...archive.filterByCameras }).toEqual({})
    expect(archive.pagination).toEqual({ count: 0, current: 1 })
    expect(archive.isLoaded).toBe(true)
  })
})
