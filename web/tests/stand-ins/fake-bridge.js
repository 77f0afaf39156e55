// Fake of the desktop shell's command bridge: the fourteen native commands over in-memory tables,
// with the shell's argument decoding (a `data` that does not decode is refused before the command
// runs) and the answer rules of the native side (fields in declared order, missing optionals as
// null, ids by the id display rule, rows in id byte order).
//
// How tests use it:
// - Vitest (happy-dom): `const bridge = installFakeBridge()` puts it where `src/bridge/invoke.js`
//   looks (globalThis.__TOLVANE_BRIDGE__); `uninstallFakeBridge()` removes it. Or without a global:
//   `vi.mock('@/bridge/invoke.js', () => ({ invoke: (c, a) => bridge.invoke(c, a) }))`.
// - Playwright: `await page.addInitScript({ content: fakeBridgeScript(seed) })` installs it in the
//   page before the app starts; read it back with `page.evaluate(() => __TOLVANE_BRIDGE__.calls)`.
// - `bridge.calls`: every call as { command, args } (deep copies), in call order.
// - `bridge.tables`: { user, room, device, counts, auth } as stored (seed them through the seed
//   argument or by calling the save commands); `bridge.sidebars`: { left, right }.
// - `bridge.override(command, fn)`: fn(args, bridge) answers (or throws/rejects) instead of the
//   built-in command; `bridge.override(command, null)` restores it.
// Choices where the native side leaves the answer open: `get_user`/`get_counts` on an empty table
// answer null; `check_auth` compares the plain password (nothing is hashed here).
//
// createFakeBridge must stay self-contained (no outside references): fakeBridgeScript ships its
// source text into the browser.
export function createFakeBridge(seed = {}) {
  const text = { kind: 'text' }
  const bool = { kind: 'bool' }
  const float = { kind: 'float' }
  const int = (max) => ({ kind: 'int', max })
  const opt = (type) => ({ ...type, optional: true })
  const list = (of) => ({ kind: 'list', of })
  const record = (name, fields) => ({ kind: 'record', name, fields })

  const ClassEntity = record('ClassEntity', [['class_type', text], ['threshold', float]])
  const RecSettingsEntity = record('RecSettingsEntity', [
    ['input_width', int(65535)], ['input_height', int(65535)], ['nms_threshold', float],
    ['score_threshold', float], ['confidence_threshold', float], ['classes', list(ClassEntity)],
  ])
  const CameraEntity = record('CameraEntity', [
    ['id', text], ['name', text], ['protocol', text], ['login_password', opt(list(text))],
    ['ip_address', text], ['port', int(65535)], ['url', text], ['is_ptz', bool], ['channel', int(255)],
    ['organization_id', text], ['branch_id', text], ['room_id', text], ['device_id', text],
    ['created_at', text], ['updated_at', opt(text)], ['rec_settings', RecSettingsEntity],
  ])
  const RoomEntity = record('RoomEntity', [
    ['id', text], ['name', text], ['room_type', text], ['organization_id', text], ['branch_id', text],
    ['cameras', list(CameraEntity)], ['created_at', text], ['updated_at', opt(text)],
  ])
  const DeviceEntity = record('DeviceEntity', [
    ['id', text], ['token', text], ['ip', text], ['port', int(65535)], ['streaming_port', int(65535)],
    ['device_type', text], ['device_target', text], ['organization_id', text], ['branch_id', text],
    ['created_at', opt(text)], ['updated_at', opt(text)],
  ])
  const UserEntity = record('UserEntity', [
    ['id', text], ['branch_id', opt(text)], ['organization_id', opt(text)], ['username', text],
    ['phone_number', text], ['first_name', text], ['last_name', text], ['email', text], ['role', opt(text)],
  ])
  const CountsEntity = record('CountsEntity', [
    ['device', int(255)], ['camera', int(255)], ['room', int(255)], ['notification', int(4294967295)],
  ])
  const AuthEntity = record('AuthEntity', [['username', text], ['password', text]])

  class DecodeError extends Error {
    constructor(message, key = 'data') {
      super(message)
      this.key = key
    }
  }

  // Decodes a value against a type, answering the value with fields in declared order and
  // optionals without a value as null.
  function decode(type, value, where) {
    if (type.optional && (value === undefined || value === null)) return null
    switch (type.kind) {
      case 'text':
        if (typeof value !== 'string') throw new DecodeError(`${where}: expected a string`)
        return value
      case 'bool':
        if (typeof value !== 'boolean') throw new DecodeError(`${where}: expected a boolean`)
        return value
      case 'float':
        if (typeof value !== 'number' || !Number.isFinite(value)) throw new DecodeError(`${where}: expected a number`)
        return value
      case 'int':
        if (!Number.isInteger(value) || value < 0 || value > type.max) {
          throw new DecodeError(`${where}: expected an integer from 0 to ${type.max}`)
        }
        return value
      case 'list':
        if (!Array.isArray(value)) throw new DecodeError(`${where}: expected an array`)
        return value.map((v, i) => decode(type.of, v, `${where}[${i}]`))
      case 'record': {
        const out = {}
        if (Array.isArray(value)) {
          // A sequence of exactly the declared number of values, in declared order.
          if (value.length !== type.fields.length) {
            throw new DecodeError(`${where}: expected ${type.fields.length} values for ${type.name}`)
          }
          type.fields.forEach(([name, t], i) => { out[name] = decode(t, value[i], `${where}.${name}`) })
          return out
        }
        if (value === null || typeof value !== 'object') throw new DecodeError(`${where}: expected ${type.name}`)
        for (const [name, t] of type.fields) {
          if (!(name in value) && !t.optional) throw new DecodeError(`${where}: missing field \`${name}\``)
          out[name] = decode(t, value[name], `${where}.${name}`)
        }
        return out
      }
      default:
        throw new DecodeError(`${where}: unknown type`)
    }
  }

  function displayId(id) {
    if (/^[A-Za-z0-9_]+$/.test(id) && !/^[0-9]+$/.test(id)) return id
    return `\u27E8${id.replace(/\u27E9/g, '\\\u27E9')}\u27E9`
  }

  // Storage order: id texts compared byte by byte as UTF-8, which is code point order.
  function byIdBytes(a, b) {
    const x = Array.from(a.id, (c) => c.codePointAt(0))
    const y = Array.from(b.id, (c) => c.codePointAt(0))
    for (let i = 0; i < Math.min(x.length, y.length); i++) if (x[i] !== y[i]) return x[i] - y[i]
    return x.length - y.length
  }

  const copy = (v) => (v === undefined ? undefined : JSON.parse(JSON.stringify(v)))

  const bridge = {
    calls: [],
    tables: { user: [], room: [], device: [], counts: [], auth: [] },
    sidebars: { left: true, right: true },
    overrides: {},
    override(command, fn) {
      if (fn) bridge.overrides[command] = fn
      else delete bridge.overrides[command]
    },
    invoke(command, args = {}) {
      bridge.calls.push({ command, args: copy(args) })
      const own = bridge.overrides[command]
      if (own) {
        try {
          return Promise.resolve(own(copy(args), bridge))
        } catch (error) {
          return Promise.reject(error)
        }
      }
      const run = commands[command]
      if (!run) return Promise.reject(`command ${command} not found`)
      try {
        return Promise.resolve(copy(run(args ?? {})))
      } catch (error) {
        if (error instanceof DecodeError) {
          return Promise.reject(`invalid args \`${error.key}\` for command \`${command}\`: ${error.message}`)
        }
        return Promise.reject(error)
      }
    },
  }

  const data = (args, type) => decode(type, args.data, 'data')
  // A second create under an id already taken fails, and the save commands ignore that failure.
  const firstPerId = (rows) => rows.filter((row, i) => rows.findIndex((r) => r.id === row.id) === i)
  const answerRoom = (room) => ({
    ...room,
    id: displayId(room.id),
    cameras: room.cameras.map((c) => ({ ...c, id: displayId(c.id) })),
  })
  const sidebar = (side) => (args) => {
    if (args.currentState !== undefined && args.currentState !== null) {
      if (typeof args.currentState !== 'boolean') {
        throw new DecodeError('expected a boolean', 'currentState')
      }
      bridge.sidebars[side] = args.currentState
    }
    return bridge.sidebars[side]
  }

  const commands = {
    get_rooms: () => [...bridge.tables.room].sort(byIdBytes).map(answerRoom),
    get_devices: () => [...bridge.tables.device].sort(byIdBytes).map((d) => ({ ...d, id: displayId(d.id) })),
    get_counts: () => bridge.tables.counts[0] ?? null,
    get_user: () => {
      const user = bridge.tables.user[0]
      return user ? { ...user, id: displayId(user.id) } : null
    },
    get_cameras: () => [],
    get_camera_by_id: () => null,
    save_user: (args) => {
      const user = data(args, UserEntity)
      bridge.tables.user = [user]
      return null
    },
    save_rooms: (args) => {
      bridge.tables.room = firstPerId(data(args, list(RoomEntity)))
      return null
    },
    save_devices: (args) => {
      bridge.tables.device = firstPerId(data(args, list(DeviceEntity)))
      return null
    },
    save_counts: (args) => {
      bridge.tables.counts = [data(args, CountsEntity)]
      return null
    },
    // Like the native side: the new credential replaces every earlier one.
    save_auth_data: (args) => {
      bridge.tables.auth.splice(0, bridge.tables.auth.length, data(args, AuthEntity))
      return null
    },
    check_auth: (args) => {
      const given = data(args, AuthEntity)
      const stored = bridge.tables.auth[0]
      return !!stored && stored.username === given.username && stored.password === given.password
    },
    open_hide_left_sidebar: sidebar('left'),
    open_hide_right_sidebar: sidebar('right'),
  }

  // Seeds go through the same decoding as the save commands, so a seed that the native side
  // would refuse fails here too.
  if (seed.user) bridge.tables.user = [decode(UserEntity, seed.user, 'seed.user')]
  if (seed.rooms) bridge.tables.room = decode(list(RoomEntity), seed.rooms, 'seed.rooms')
  if (seed.devices) bridge.tables.device = decode(list(DeviceEntity), seed.devices, 'seed.devices')
  if (seed.counts) bridge.tables.counts = [decode(CountsEntity, seed.counts, 'seed.counts')]
  if (seed.auth) bridge.tables.auth = decode(list(AuthEntity), seed.auth, 'seed.auth')
  if (seed.sidebars) Object.assign(bridge.sidebars, seed.sidebars)

  return bridge
}

export const BRIDGE_GLOBAL = '__TOLVANE_BRIDGE__'

export function installFakeBridge(seed = {}, target = globalThis) {
  const bridge = createFakeBridge(seed)
  target[BRIDGE_GLOBAL] = bridge
  return bridge
}

export function uninstallFakeBridge(target = globalThis) {
  delete target[BRIDGE_GLOBAL]
}

// Script text for Playwright's addInitScript: installs the fake in the page before its scripts run.
export function fakeBridgeScript(seed = {}) {
  return `window.${BRIDGE_GLOBAL} = (${createFakeBridge.toString()})(${JSON.stringify(seed)});`
}
