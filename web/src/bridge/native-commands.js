import { invoke } from './invoke.js'

// The native commands, one function each, in the order of the desktop side's command table. This
// is the only module that talks to the bridge (./invoke.js); the stores, pages and components call
// these functions. Each answers the promise of the command's JSON answer, or rejects with the
// shell's error text. The save commands and the sign-in check take their value under `data`; the
// two sidebar commands set the flag when given one (`currentState`) and answer it either way.
// get_camera_by_id and get_cameras are part of the table but not called by the UI at present.

export const getUser = () => invoke('get_user')

export const saveUser = (data) => invoke('save_user', { data })

export const getRooms = () => invoke('get_rooms')

export const saveRooms = (data) => invoke('save_rooms', { data })

export const getCameraById = (id) => invoke('get_camera_by_id', { id })

export const getCameras = () => invoke('get_cameras')

export const checkAuth = (data) => invoke('check_auth', { data })

export const getCounts = () => invoke('get_counts')

export const saveCounts = (data) => invoke('save_counts', { data })

export const getDevices = () => invoke('get_devices')

export const saveDevices = (data) => invoke('save_devices', { data })

export const saveAuthData = (data) => invoke('save_auth_data', { data })

// Without a state the flag is only read.
const sidebar = (command) => (currentState) =>
  currentState === undefined ? invoke(command) : invoke(command, { currentState })

export const openHideLeftSidebar = sidebar('open_hide_left_sidebar')

export const openHideRightSidebar = sidebar('open_hide_right_sidebar')
