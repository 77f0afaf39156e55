// Colours that code picks at run time; everything else is named in the templates' utility classes.

// Left bar of each room in the sidebars' room lists, by the room's position in the list.
export const roomAccents = ['#FF1010', '#00FF19', '#00A3FF', '#FFC700', '#FF6B00', '#FF00B8', '#9333EA', '#00F0FF', '#E5E7EB']

export function roomAccent(index) {
  const n = roomAccents.length
  return roomAccents[((index % n) + n) % n]
}

// Left bars of the camera information rows.
export const cameraInfoBars = { name: '#FF1010', ip: '#00FF19', port: '#00A3FF', login: '#FFC700' }

// Boxes drawn over a picture with detections: fire in green, every other class in red.
export const detectionLineWidth = 2

export function detectionBoxStyle(classType) {
  return classType === 'Fire'
    ? { color: 'rgba(0, 255, 25, 1)', font: 'normal normal 35px sans-serif' }
    : { color: 'rgba(255, 16, 16, 1)', font: 'normal normal 25px sans-serif' }
}
