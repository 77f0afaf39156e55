import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { CAPTION_GAP, createDetectionViewer, detectionCaption, drawDetections, imageName } from '@/detection/viewer.js'
import { useCamerasStore } from '@/stores/cameras.js'
import { createUiContext } from '../stand-ins/ui-context.js'
import { makeCamera } from '../stand-ins/fixtures.js'

const { viewers } = vi.hoisted(() => ({ viewers: [] }))
vi.mock('viewerjs', () => ({
  default: class {
    constructor(element, options) {
      this.element = element
      this.options = options
      this.updates = 0
      viewers.push(this)
    }
    update() {
      this.updates += 1
    }
  },
}))

// Records what is drawn on a 2D context, with the style in force at each call.
function recordingContext() {
  const calls = []
  const ctx = {
    calls,
    lineWidth: 1,
    font: '',
    strokeStyle: '',
    fillStyle: '',
    drawImage: (...args) => calls.push(['drawImage', ...args]),
    strokeRect: (...args) => calls.push(['strokeRect', ...args, { color: ctx.strokeStyle, lineWidth: ctx.lineWidth }]),
    fillText: (...args) => calls.push(['fillText', ...args, { color: ctx.fillStyle, font: ctx.font }]),
  }
  return ctx
}

const item = (class_type, confidence, center, width = 40, height = 20) => ({
  class: { class_type, confidence },
  location_on_frame: { center, width, height },
})
const t = (key) => ({ 'labels.camera': 'Camera:', 'labels.date': 'Date:', 'labels.time': 'Time:', 'labels.fire': 'Fire', 'labels.smoke': 'Smoke' })[key]
// Local time, so the shown date and time do not depend on the machine's time zone.
const at = '2025-03-05T14:07:00'
const names = { cam_1: 'Gate 2' }
const cameraName = (id) => names[id] ?? ''

describe('detection boxes', () => {
  it('draws each box from its corner with its label 7 pixels above, fire green, the rest red', () => {
    const ctx = recordingContext()
    drawDetections(ctx, [item('Fire', 0.87654, [100, 50]), item('Smoke', 0.3, [10, 200], 5, 6), item('Steam', 0.5, [1, 2], 3, 4)])
    expect(ctx.lineWidth).toBe(2)
    const green = 'rgba(0, 255, 25, 1)'
    const red = 'rgba(255, 16, 16, 1)'
    expect(ctx.calls).toEqual([
      ['strokeRect', 100, 50, 40, 20, { color: green, lineWidth: 2 }],
      ['fillText', 'Fire 87.65%', 100, 43, { color: green, font: 'normal normal 35px sans-serif' }],
      ['strokeRect', 10, 200, 5, 6, { color: red, lineWidth: 2 }],
      ['fillText', 'Smoke 30.00%', 10, 193, { color: red, font: 'normal normal 25px sans-serif' }],
      ['strokeRect', 1, 2, 3, 4, { color: red, lineWidth: 2 }],
      ['fillText', 'Steam 50.00%', 1, -5, { color: red, font: 'normal normal 25px sans-serif' }],
    ])
  })

  it('skips an item without a position and draws nothing for no items', () => {
    const ctx = recordingContext()
    drawDetections(ctx, [{ class: { class_type: 'Fire', confidence: 1 } }, item('Fire', 0.5, [1, 1])])
    expect(ctx.calls.map((c) => c[0])).toEqual(['strokeRect', 'fillText'])
    const empty = recordingContext()
    drawDetections(empty, [])
    expect(empty.calls).toEqual([])
  })
})

describe('caption', () => {
  const gap = ' \u2800\u2800 '
  it.each([
    [
      'with detection data: five parts',
      { camera_id: 'cam_1', created_at: at, dtct: { items: [item('Fire', 0.87654, [0, 0])] } },
      ['Camera: Gate 2', 'Date: 05.03.2025', 'Time: 14:07', 'Fire 87.65%', 'Smoke 0.00%'],
    ],
    ['with an empty list: 0.00 for both', { camera_id: 'cam_1', created_at: at, dtct: { items: [] } }, ['Camera: Gate 2', 'Date: 05.03.2025', 'Time: 14:07', 'Fire 0.00%', 'Smoke 0.00%']],
    ['without detection data: three parts', { camera_id: 'cam_1', created_at: at, dtct: null }, ['Camera: Gate 2', 'Date: 05.03.2025', 'Time: 14:07']],
    ['of a camera that is not loaded', { camera_id: 'cam_9', created_at: at }, ['Camera: ', 'Date: 05.03.2025', 'Time: 14:07']],
  ])('%s', (_, record, parts) => {
    expect(CAPTION_GAP).toBe(gap)
    expect(detectionCaption(record, t, cameraName)).toBe(parts.join(gap))
  })

  it('is empty for an image without a record', () => {
    expect(detectionCaption(null, t, cameraName)).toBe('')
  })
})

describe('image name', () => {
  it.each([
    [{ alt: 'given', src: 'http://d:1/media/image/x' }, 'given'],
    [{ alt: '', src: 'http://d:1/media/image/img_7' }, 'img_7'],
    [{ alt: '', src: 'http://d:1/media/image/a%2Fb%3Fc' }, 'a/b?c'],
    [{ alt: '', src: 'http://d:1/media/image/img_7?size=1' }, 'img_7'],
    [{ alt: '', src: 'http://d:1/media/image/%E0%A4%A' }, ''],
  ])('%j is %j', (image, name) => {
    expect(imageName(image)).toBe(name)
  })
})

describe('detection viewer', () => {
  let ui
  let canvas
  let ctx

  beforeEach(() => {
    viewers.length = 0
    ui = createUiContext()
    useCamerasStore().cameras.push({ data: makeCamera({ id: 'cam_1', name: 'Gate 2' }) })
    document.body.innerHTML = '<canvas id="c-9"></canvas><ul id="i-9"></ul>'
    canvas = document.getElementById('c-9')
    ctx = recordingContext()
    canvas.getContext = (kind) => (kind === '2d' ? ctx : null)
    canvas.toDataURL = (type) => `data:${type};base64,ANNOTATED`
  })
  afterEach(() => ui.dispose())

  const records = [
    { image_id: 'img_1', camera_id: 'cam_1', created_at: at, dtct: { items: [item('Fire', 0.9, [100, 50])] } },
    { image_id: 'img_2', camera_id: 'cam_1', created_at: at, dtct: null },
  ]
  const find = (name) => records.find((r) => r.image_id === name)

  function show(name) {
    const viewer = viewers.at(-1)
    const image = { alt: name, src: `http://d:1/media/image/${name}` }
    const originalImage = { naturalWidth: 640, naturalHeight: 360 }
    viewer.options.view({ detail: { image, originalImage, index: 0 } })
    const caption = viewer.options.title(image)
    return { image, originalImage, caption }
  }

  it('is built over the list with only the view and title options', () => {
    const viewer = createDetectionViewer('c-9', 'i-9', find, ui.i18n.global.t)
    expect(viewer.element).toBe(document.getElementById('i-9'))
    expect(Object.keys(viewer.options)).toEqual(['view', 'title'])
  })

  it('draws an image with detection data on the canvas at its natural size and shows the annotated picture', () => {
    createDetectionViewer('c-9', 'i-9', find, ui.i18n.global.t)
    const { image, originalImage, caption } = show('img_1')
    expect([canvas.width, canvas.height]).toEqual([640, 360])
    expect(ctx.calls[0]).toEqual(['drawImage', originalImage, 0, 0, 640, 360])
    expect(ctx.calls.slice(1).map((c) => c.slice(0, 4))).toEqual([
      ['strokeRect', 100, 50, 40],
      ['fillText', 'Fire 90.00%', 100, 43],
    ])
    expect(image.src).toBe('data:image/png;base64,ANNOTATED')
    expect(caption).toBe(['Camera: Gate 2', 'Date: 05.03.2025', 'Time: 14:07', 'Fire 90.00%', 'Smoke 0.00%'].join(CAPTION_GAP))
  })

  it('shows an image without detection data unchanged, with three parts', () => {
    createDetectionViewer('c-9', 'i-9', find, ui.i18n.global.t)
    const { image, caption } = show('img_2')
    expect(ctx.calls).toEqual([])
    expect(image.src).toBe('http://d:1/media/image/img_2')
    expect(caption).toBe(['Camera: Gate 2', 'Date: 05.03.2025', 'Time: 14:07'].join(CAPTION_GAP))
  })

  it('keeps the plain picture when the canvas cannot be read back', () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {})
    canvas.toDataURL = () => {
      throw new Error('SecurityError: tainted canvas')
    }
    createDetectionViewer('c-9', 'i-9', find, ui.i18n.global.t)
    const { image, caption } = show('img_1')
    expect(image.src).toBe('http://d:1/media/image/img_1')
    expect(caption).toContain('Fire 90.00%')
    expect(warn).toHaveBeenCalledOnce()
    warn.mockRestore()
  })

  it('draws nothing for an image whose record is not in the list', () => {
    createDetectionViewer('c-9', 'i-9', find, ui.i18n.global.t)
    const { caption } = show('img_9')
    expect(ctx.calls).toEqual([])
    expect(caption).toBe('')
  })
})
