// A device image with what the device detected on it (a notification, an archive item, a gallery
// entry). `dtct` absent or null means an image without detection.

// The largest confidence among the items of one class, as a percentage with two decimals; the
// search starts from 0, so no matching item gives "0.00".
export function getDetectionPercent(items, className) {
  let max = 0
  for (const item of Array.isArray(items) ? items : []) {
    const found = item?.class
    const confidence = Number(found?.confidence)
    if (found?.class_type === className && confidence > max) max = confidence
  }
  return (max * 100).toFixed(2)
}

export const hasDetection = (record) => record?.dtct !== undefined && record?.dtct !== null

export const detectionItems = (record) => (Array.isArray(record?.dtct?.items) ? record.dtct.items : [])

// Record dates and times are shown in the fixed ru-RU forms whatever the interface language.
export function recordDate(createdAt) {
  return new Date(createdAt).toLocaleDateString('ru-RU')
}

export function recordTime(createdAt) {
  return new Date(createdAt).toLocaleTimeString('ru-RU').slice(0, 5)
}
