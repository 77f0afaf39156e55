import Viewer from 'viewerjs'
import 'viewerjs/dist/viewer.css'
import { detectionBoxStyle, detectionLineWidth } from '@/styles/palette.js'
import { useArchiveStore } from '@/stores/archive.js'
import { detectionItems, getDetectionPercent, hasDetection, recordDate, recordTime } from './record.js'

// A gallery tells its viewer about a change of its list this long after the change.
export const VIEWER_REFRESH_MS = 1500

// The blank Braille pattern does not collapse like a space, so the caption's gaps stay wide.
export const CAPTION_GAP = ' \u2800\u2800 '

// Viewer.js names an image by its alt text or else by the last segment of its address.
export function imageName(image) {
  const alt = image?.alt
  if (alt) return alt
  const src = typeof image?.src === 'string' ? image.src : ''
  try {
    return decodeURIComponent(src.replace(/^.*\//, '').replace(/[?&#].*$/, ''))
  } catch {
    return ''
  }
}

// Boxes are drawn with `center` as their top-left corner, each labelled just above it.
export function drawDetections(ctx, items) {
  ctx.lineWidth = detectionLineWidth
  for (const item of Array.isArray(items) ? items : []) {
    const frame = item?.location_on_frame
    const center = frame?.center
    if (!Array.isArray(center)) continue
    const [x, y] = center.map(Number)
    const classType = item?.class?.class_type
    const { color, font } = detectionBoxStyle(classType)
    ctx.font = font
    ctx.strokeStyle = color
    ctx.fillStyle = color
    ctx.strokeRect(x, y, Number(frame.width), Number(frame.height))
    ctx.fillText(`${classType} ${(Number(item.class.confidence) * 100).toFixed(2)}%`, x, y - 7)
  }
}

// Camera, date and time, then the fire and smoke figures for an image with detection data.
export function detectionCaption(record, t, cameraName) {
  if (!record) return ''
  const parts = [
    `${t('labels.camera')} ${cameraName(record.camera_id)}`,
    `${t('labels.date')} ${recordDate(record.created_at)}`,
    `${t('labels.time')} ${recordTime(record.created_at)}`,
  ]
  if (hasDetection(record)) {
    const items = detectionItems(record)
    parts.push(`${t('labels.fire')} ${getDetectionPercent(items, 'Fire')}%`)
    parts.push(`${t('labels.smoke')} ${getDetectionPercent(items, 'Smoke')}%`)
  }
  return parts.join(CAPTION_GAP)
}

// Opens the images of a gallery list in the image viewer, with the detection boxes drawn over
// them on the caller's hidden canvas. `findRecord(name)` gives the caller's record for an image
// name (its image id); `t` translates the caption's labels. The caller calls `update()` on the
// result when its list changes, and `destroy()` when the list goes away.
export function createDetectionViewer(canvasId, listId, findRecord, t) {
  let viewed = null
  const archive = useArchiveStore()
  const canvas = () => document.getElementById(canvasId)

  return new Viewer(document.getElementById(listId), {
    view(event) {
      const { image, originalImage } = event.detail
      viewed = findRecord(imageName(image)) ?? null
      if (!hasDetection(viewed)) return
      const target = canvas()
      target.width = originalImage.naturalWidth
      target.height = originalImage.naturalHeight
      const ctx = target.getContext('2d')
      ctx.drawImage(originalImage, 0, 0, target.width, target.height)
      drawDetections(ctx, detectionItems(viewed))
    },
    title(image) {
      if (hasDetection(viewed)) {
        try {
          image.src = canvas().toDataURL('image/png')
        } catch (error) {
          // A picture the device did not allow to be read back stays as it is, without boxes.
          console.warn('detection boxes not drawn:', error)
        }
      }
      return detectionCaption(viewed, t, archive.getCameraName)
    },
  })
}
