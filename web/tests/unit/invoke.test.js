import { afterEach, describe, expect, it } from 'vitest'
import { BRIDGE_GLOBAL, invoke } from '@/bridge/invoke.js'
import { BRIDGE_GLOBAL as FAKE_GLOBAL, installFakeBridge, uninstallFakeBridge } from '../stand-ins/fake-bridge.js'

afterEach(() => uninstallFakeBridge())

describe('invoke', () => {
  it('is the global the fake bridge installs itself under', () => {
    expect(FAKE_GLOBAL).toBe(BRIDGE_GLOBAL)
  })

  it('hands the command name and argument object to the shell and answers its reply', async () => {
    const seen = []
    globalThis[BRIDGE_GLOBAL] = { invoke: async (c, a) => (seen.push([c, a]), { ok: c }) }
    await expect(invoke('open_hide_left_sidebar', { currentState: false })).resolves.toEqual({ ok: 'open_hide_left_sidebar' })
    await invoke('get_rooms')
    expect(seen).toEqual([
      ['open_hide_left_sidebar', { currentState: false }],
      ['get_rooms', {}],
    ])
  })

  it('passes the shell refusal on as a rejection', async () => {
    globalThis[BRIDGE_GLOBAL] = { invoke: () => Promise.reject('invalid args `data` for command `save_user`') }
    await expect(invoke('save_user', { data: 1 })).rejects.toBe('invalid args `data` for command `save_user`')
    globalThis[BRIDGE_GLOBAL] = {
      invoke: () => {
        throw new Error('bridge broke')
      },
    }
    await expect(invoke('get_user')).rejects.toThrow('bridge broke')
  })

  it('rejects, naming the command, when no shell is there', async () => {
    await expect(invoke('get_devices')).rejects.toThrow(/bridge is not available.*get_devices/)
  })

  it('works with the fake bridge end to end', async () => {
    installFakeBridge()
    await expect(invoke('open_hide_right_sidebar')).resolves.toBe(true)
    await expect(invoke('open_hide_right_sidebar', { currentState: false })).resolves.toBe(false)
    await expect(invoke('open_hide_right_sidebar')).resolves.toBe(false)
  })
})
