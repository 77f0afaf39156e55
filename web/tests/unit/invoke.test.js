import { afterEach, describe, expect, it } from 'vitest'
import { BRIDGE_GLOBAL, invoke } from '@/bridge/invoke.js'
import { forgetStoreHeldRefusal, isStoreHeldRefusal, storeHeldRefused } from '@/bridge/store-held.js'
import { BRIDGE_GLOBAL as FAKE_GLOBAL, installFakeBridge, uninstallFakeBridge } from '../stand-ins/fake-bridge.js'

afterEach(() => {
  uninstallFakeBridge()
  forgetStoreHeldRefusal()
})

// The shell's text for a command refused because another copy holds the local database.
const heldText =
  'command check_auth failed: Db(Tx { reason: "The store is held by another process of the app: only one copy of ' +
  'the app may open `/data/tolvanedb.db` at a time; close the other one and try again (lock held)" })'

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
  // A refusal for the held store is noted, whichever command met it and however it was refused;
  // any other refusal, and an answer, leave the window as it is.
  it.each([
    ['a rejection naming the held store', () => Promise.reject(heldText), true],
    ['an Error naming the held store', () => Promise.reject(new Error(heldText)), true],
    ['a throw naming the held store', () => { throw new Error(heldText) }, true],
    ['another refusal', () => Promise.reject('command check_auth failed: Db(Tx)'), false],
    ['a refusal that is no text', () => Promise.reject({ code: 3 }), false],
    ['an answer', () => Promise.resolve(true), false],
  ])('notes %s as the store held: %s', async (_, answer, held) => {
    globalThis[BRIDGE_GLOBAL] = { invoke: answer }
    const r = await invoke('check_auth', { data: {} }).then(
      (value) => ({ ok: true, value }),
      (error) => ({ ok: false, error }),
    )
    expect(r.ok).toBe(!held && answer.toString().includes('resolve'))
    if (!r.ok) expect(isStoreHeldRefusal(r.error)).toBe(held)
    expect(storeHeldRefused.value).toBe(held)
  })
})
