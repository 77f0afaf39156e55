import { markRaw } from 'vue'
import { alarmSoundUrl } from '@/assets/media.js'

// The alarm sound of the detections. The devices store creates it once and plays it for each
// detection its notification sockets bring; closing a detection toast or signing out pauses it.

// Created once, started again whenever it ends, so it sounds until paused.
export function createAlarmSound() {
  const sound = new Audio(alarmSoundUrl)
  sound.addEventListener('ended', () => playAlarm(sound))
  return markRaw(sound)
}

// A refusal of the web view to play is ignored: the toast and the marks appear all the same.
export function playAlarm(sound) {
  try {
    const playing = sound.play()
    if (playing && typeof playing.catch === 'function') playing.catch(() => {})
  } catch {
    // nothing to do: the alarm stays silent
  }
}
