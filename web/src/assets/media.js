// Pictures served as files under /assets/ (the build keeps each one a separate file).
import logoUrl from './svg/logo.svg'
import aiIconUrl from './svg/ai.svg'
import devicesIconUrl from './svg/devices.svg'
import avatarPlaceholderUrl from './png/avatar-placeholder.png'

export { logoUrl, aiIconUrl, devicesIconUrl, avatarPlaceholderUrl }

// Shown in place of a device picture that fails to load; the path is fixed, not hashed.
export const missingImageUrl = '/src/assets/png/no-image-available.png'

export const alarmSoundUrl = '/alarm-beeps.mp3'
