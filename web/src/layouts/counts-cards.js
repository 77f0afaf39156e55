import { devicesIconUrl } from '@/assets/media.js'
import VideoCameraIcon from '@/components/icons/video-camera.vue'
import PicturesIcon from '@/components/icons/pictures.vue'
import DoorIcon from '@/components/icons/door.vue'

// The four counts cards in their fixed order. `imageSrc` is an icon component, or the address of
// the devices picture. Counts that the local copy does not hold yet (no online sign-in so far)
// show as 0.
export function countsCards(counts) {
  const of = (key) => (counts && typeof counts === 'object' && Number.isFinite(counts[key]) ? counts[key] : 0)
  return [
    { imageSrc: VideoCameraIcon, count: of('camera'), title: 'cameras' },
    { imageSrc: PicturesIcon, count: of('notification'), title: 'photos' },
    { imageSrc: DoorIcon, count: of('room'), title: 'rooms' },
    { imageSrc: devicesIconUrl, count: of('device'), title: 'devices' },
  ]
}
