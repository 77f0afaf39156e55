import { describe, expect, it } from 'vitest'
import { createFakeBridge, fakeBridgeScript } from '../stand-ins/fake-bridge.js'
import { makeCamera, makeCounts, makeDevice, makeRoom, makeUser } from '../stand-ins/fixtures.js'

describe('fake bridge', () => {
  it('answers rooms in id byte order with display ids, nested cameras included', async () => {
    const bridge = createFakeBridge()
    const rooms = [
      makeRoom({ id: 'b_room', cameras: [makeCamera({ id: '42', room_id: 'b_room' })] }),
      makeRoom({ id: 'a room', cameras: [] }),
      makeRoom({ id: 'A1', cameras: [makeCamera({ id: 'x\u27E9y', room_id: 'A1' })] }),
    ]
    await expect(bridge.invoke('save_rooms', { data: rooms })).resolves.toBeNull()
    const answer = await bridge.invoke('get_rooms')
    expect(answer.map((r) => r.id)).toEqual(['A1', '\u27E8a room\u27E9', 'b_room'])
    expect(answer[0].cameras[0].id).toBe('\u27E8x\\\u27E9y\u27E9')
    expect(answer[2].cameras[0].id).toBe('\u27E842\u27E9')
    expect(answer[2].cameras[0].room_id).toBe('b_room') // plain texts come back as saved
  })

  it.each([
    ['plain', 'cam_1', 'cam_1'],
    ['digits only', '123', '\u27E8123\u27E9'],
    ['with a dash', 'a-b', '\u27E8a-b\u27E9'],
    ['empty', '', '\u27E8\u27E9'],
    ['non-ASCII', 'zal\u2116', '\u27E8zal\u2116\u27E9'],
  ])('shows a %s id as %s', async (_, id, shown) => {
    const bridge = createFakeBridge({ devices: [makeDevice({ id })] })
    expect((await bridge.invoke('get_devices'))[0].id).toBe(shown)
  })

  it('writes every field in declared order, missing optionals as null', async () => {
    const bridge = createFakeBridge()
    const { role, branch_id, ...user } = makeUser()
    await bridge.invoke('save_user', { data: { email: user.email, ...user } })
    const answer = await bridge.invoke('get_user')
    expect(Object.keys(answer)).toEqual(['id', 'branch_id', 'organization_id', 'username', 'phone_number', 'first_name', 'last_name', 'email', 'role'])
    expect(answer.role).toBeNull()
    expect(answer.branch_id).toBeNull()
  })

  it.each([
    ['a missing field', 'save_counts', { device: 1, camera: 1, room: 1 }],
    ['a count over 255', 'save_counts', makeCounts({ camera: 256 })],
    ['a negative count', 'save_counts', makeCounts({ room: -1 })],
    ['a fractional count', 'save_counts', makeCounts({ notification: 1.5 })],
    ['a number as id', 'save_user', makeUser({ id: 7 })],
    ['a port over 65535', 'save_devices', [makeDevice({ port: 70000 })]],
    ['a text as flag', 'save_rooms', [makeRoom({ cameras: [makeCamera({ is_ptz: 'yes' })] })]],
    ['an object instead of a list', 'save_rooms', makeRoom()],
    ['a short sequence', 'save_auth_data', ['operator']],
  ])('refuses %s before the command runs', async (_, command, data) => {
    const bridge = createFakeBridge()
    await expect(bridge.invoke(command, { data })).rejects.toMatch(new RegExp(`^invalid args \`data\` for command \`${command}\``))
    expect(bridge.tables).toEqual({ user: [], room: [], device: [], counts: [], auth: [] })
  })

  it('accepts a sequence of exactly the declared values and ignores unknown fields', async () => {
    const bridge = createFakeBridge()
    await bridge.invoke('save_counts', { data: [3, 4, 2, 10] })
    await expect(bridge.invoke('get_counts')).resolves.toEqual({ device: 3, camera: 4, room: 2, notification: 10 })
    await bridge.invoke('save_counts', { data: { ...makeCounts(), extra: true } })
    await expect(bridge.invoke('get_counts')).resolves.toEqual(makeCounts())
  })

  it('replaces rooms and devices on save and keeps the first of two equal ids', async () => {
    const bridge = createFakeBridge({ devices: [makeDevice({ id: 'old' })] })
    await bridge.invoke('save_devices', { data: [makeDevice({ id: 'd', token: 'first' }), makeDevice({ id: 'd', token: 'second' })] })
    const devices = await bridge.invoke('get_devices')
    expect(devices.map((d) => [d.id, d.token])).toEqual([['d', 'first']])
    await bridge.invoke('save_rooms', { data: [] })
    await expect(bridge.invoke('get_rooms')).resolves.toEqual([])
  })

  it('checks the sign-in against the latest saved credential, as the native side does', async () => {
    const bridge = createFakeBridge()
    const check = (username, password) => bridge.invoke('check_auth', { data: { username, password } })
    await expect(check('operator', 'secret')).resolves.toBe(false)
    await bridge.invoke('save_auth_data', { data: { username: 'operator', password: 'secret' } })
    await bridge.invoke('save_auth_data', { data: { username: 'operator', password: 'newer' } })
    await expect(check('operator', 'secret')).resolves.toBe(false)
    await expect(check('operator', 'newer')).resolves.toBe(true)
    await expect(check('Operator', 'newer')).resolves.toBe(false)
    expect(bridge.tables.auth).toEqual([{ username: 'operator', password: 'newer' }])
  })

  it('answers null for user and counts before any online sign-in', async () => {
    const bridge = createFakeBridge()
    await expect(bridge.invoke('get_user')).resolves.toBeNull()
    await expect(bridge.invoke('get_counts')).resolves.toBeNull()
  })

  it('keeps the two sidebar flags, both open at start', async () => {
    const bridge = createFakeBridge()
    await expect(bridge.invoke('open_hide_left_sidebar', {})).resolves.toBe(true)
    await expect(bridge.invoke('open_hide_left_sidebar', { currentState: false })).resolves.toBe(false)
    await expect(bridge.invoke('open_hide_right_sidebar')).resolves.toBe(true)
    await expect(bridge.invoke('open_hide_left_sidebar', { currentState: 'no' })).rejects.toMatch(/invalid args `currentState`/)
    expect(bridge.sidebars).toEqual({ left: false, right: true })
  })

  it('records calls, rejects unknown commands and takes overrides', async () => {
    const bridge = createFakeBridge()
    await expect(bridge.invoke('drop_everything')).rejects.toBe('command drop_everything not found')
    bridge.override('get_rooms', () => {
      throw 'database unavailable'
    })
    await expect(bridge.invoke('get_rooms')).rejects.toBe('database unavailable')
    bridge.override('get_rooms', null)
    await expect(bridge.invoke('get_rooms')).resolves.toEqual([])
    expect(bridge.calls.map((c) => c.command)).toEqual(['drop_everything', 'get_rooms', 'get_rooms'])
  })

  it('refuses a seed that the native side would not decode', () => {
    expect(() => createFakeBridge({ counts: { device: 'one' } })).toThrow(/seed.counts/)
  })

  it('ships as a self-contained script for the browser', async () => {
    const target = {}
    new Function('window', fakeBridgeScript({ user: makeUser() }))(target)
    await expect(target.__TOLVANE_BRIDGE__.invoke('get_user')).resolves.toMatchObject({ username: 'operator' })
  })
})
