import { describe, expect, it } from 'vitest'
import { cloudId, sameId } from '@/utils/ids.js'
import { createFakeBridge } from '../stand-ins/fake-bridge.js'
import { makeUser } from '../stand-ins/fixtures.js'

describe('cloud id of an answered record id', () => {
  it.each([
    ['user_1', 'user_1'],
    ['\u27E8user 1\u27E9', 'user 1'],
    ['\u27E812\u27E9', '12'],
    ['\u27E8a\\\u27E9b\u27E9', 'a\u27E9b'],
    ['\u27E8\u27E9', ''],
    ['\u27E8', '\u27E8'],
    ['\u27E8open', '\u27E8open'],
  ])('%j is %j', (answered, id) => {
    expect(cloudId(answered)).toBe(id)
  })

  it.each(['user_1', 'user 1', '42', '3f2a9c1e-0b7d-4d3e-9a55-2c1d0e6f7a88', 'a\u27E9b', '\u27E8x\u27E9', '', 'Юзер'])(
    'takes %j back from what get_user answers',
    async (id) => {
      const bridge = createFakeBridge({ user: makeUser({ id }) })
      const answered = (await bridge.invoke('get_user')).id
      expect(cloudId(answered)).toBe(id)
    },
  )
})

describe('same record, whichever form', () => {
  it.each([
    ['dev_1', 'dev_1', true],
    ['\u27E8dev-1\u27E9', 'dev-1', true],
    ['dev-1', '\u27E8dev-1\u27E9', true],
    ['\u27E842\u27E9', '42', true],
    ['\u27E8a\\\u27E9b\u27E9', 'a\u27E9b', true],
    ['dev_1', 'dev_2', false],
    ['\u27E8dev 1\u27E9', 'dev  1', false],
    ['', '\u27E8\u27E9', true],
    [undefined, '', false],
  ])('%j and %j: %s', (a, b, same) => {
    expect(sameId(a, b)).toBe(same)
  })
})
