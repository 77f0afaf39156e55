import { afterEach, describe, expect, it } from 'vitest'
import * as native from '@/bridge/native-commands.js'
import { installFakeBridge, uninstallFakeBridge } from '../stand-ins/fake-bridge.js'
import { makeCounts, makeDevice, makeRoom, makeUser } from '../stand-ins/fixtures.js'

// The command table of the desktop side, by name.
const NATIVE_COMMANDS = [
  'get_user', 'save_user', 'get_rooms', 'save_rooms', 'get_camera_by_id', 'get_cameras', 'check_auth',
  'get_counts', 'save_counts', 'get_devices', 'save_devices', 'save_auth_data',
  'open_hide_left_sidebar', 'open_hide_right_sidebar',
]

afterEach(() => uninstallFakeBridge())

describe('native commands', () => {
  it('have one function per command of the native table, each reaching its own command', async () => {
    const bridge = installFakeBridge()
    for (const command of Object.values(native)) await command().catch(() => {})
    expect(bridge.calls.map((call) => call.command).sort()).toEqual([...NATIVE_COMMANDS].sort())
  })

  it.each([
    ['the user', native.saveUser, native.getUser, 'save_user', 'get_user', makeUser()],
    ['the rooms', native.saveRooms, native.getRooms, 'save_rooms', 'get_rooms', [makeRoom({ id: 'room_1' })]],
    ['the devices', native.saveDevices, native.getDevices, 'save_devices', 'get_devices', [makeDevice({ id: 'dev_1' })]],
    ['the counts', native.saveCounts, native.getCounts, 'save_counts', 'get_counts', makeCounts({ camera: 4 })],
  ])('save %s under `data` and read it back', async (_, save, read, saveCommand, readCommand, value) => {
    const bridge = installFakeBridge()
    await expect(save(value)).resolves.toBeNull()
    await expect(read()).resolves.toEqual(value)
    expect(bridge.calls).toEqual([
      { command: saveCommand, args: { data: value } },
      { command: readCommand, args: {} },
    ])
  })

  it('check the typed credentials against those saved for offline sign-in', async () => {
    const bridge = installFakeBridge()
    const typed = { username: 'operator', password: 'secret' }
    await native.saveAuthData(typed)
    await expect(native.checkAuth(typed)).resolves.toBe(true)
    await expect(native.checkAuth({ ...typed, password: 'other' })).resolves.toBe(false)
    expect(bridge.calls.map((call) => [call.command, call.args])).toEqual([
      ['save_auth_data', { data: typed }],
      ['check_auth', { data: typed }],
      ['check_auth', { data: { ...typed, password: 'other' } }],
    ])
  })

  it.each([
    ['left', native.openHideLeftSidebar, 'open_hide_left_sidebar'],
    ['right', native.openHideRightSidebar, 'open_hide_right_sidebar'],
  ])('read the %s sidebar flag without a state and set it with one', async (side, toggle, command) => {
    const bridge = installFakeBridge()
    await expect(toggle()).resolves.toBe(true)
    await expect(toggle(false)).resolves.toBe(false)
    await expect(toggle()).resolves.toBe(false)
    expect(bridge.sidebars[side]).toBe(false)
    expect(bridge.calls).toEqual([
      { command, args: {} },
      { command, args: { currentState: false } },
      { command, args: {} },
    ])
  })

  it.each([
    ['a value that does not decode', () => native.saveUser(42), /^invalid args `data` for command `save_user`/],
    ['a flag that is no boolean', () => native.openHideLeftSidebar('yes'), /^invalid args `currentState` for command `open_hide_left_sidebar`/],
  ])('pass the shell\u2019s refusal of %s on as the rejection', async (_, call, refusal) => {
    installFakeBridge()
    await expect(call()).rejects.toMatch(refusal)
  })
})
