// @vitest-environment node
import { afterEach, describe, expect, it } from 'vitest'
import { chmodSync, existsSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { invokeBinary, startInvokeBridge } from '../stand-ins/invoke-bridge.js'

// A stand-in driver: answers each line in order, "slow" ones later than the next would be ready,
// "crash" by exiting with the request unanswered; it writes its working directory's name on "cwd".
const driverSource = `#!/usr/bin/env node
const rl = require('node:readline').createInterface({ input: process.stdin })
let chain = Promise.resolve()
rl.on('line', (line) => {
  const { cmd, args } = JSON.parse(line)
  chain = chain.then(async () => {
    if (cmd === 'crash') { console.error('boom'); process.exit(3) }
    if (cmd === 'slow') await new Promise((r) => setTimeout(r, 50))
    const reply = cmd === 'fail' ? { error: 'command fail failed: DBOperationError' }
      : cmd === 'cwd' ? { ok: process.cwd() } : { ok: { cmd, args } }
    process.stdout.write(JSON.stringify(reply) + '\\n')
  })
})
`

let scratch
let native
afterEach(async () => {
  await native?.close()
  native = undefined
  if (scratch) rmSync(scratch, { recursive: true, force: true })
})

function standInDriver() {
  scratch = mkdtempSync(join(tmpdir(), 'invoke-bridge-test-'))
  const bin = join(scratch, 'driver.js')
  writeFileSync(bin, driverSource)
  chmodSync(bin, 0o755)
  return bin
}

describe('invokeBinary', () => {
  it.each([
    ['not set', {}, /TOLVANE_INVOKE_BIN is not set.*TOLVANE_INVOKE_BIN=<repository>\/build\/desktop\/tolvane-invoke/],
    ['set to a missing file', { TOLVANE_INVOKE_BIN: '/nowhere/tolvane-invoke' }, /\/nowhere\/tolvane-invoke, which does not exist/],
  ])('refuses a path %s with how to give it', (_, env, message) => {
    expect(() => invokeBinary(env)).toThrow(message)
  })
})

describe('startInvokeBridge', () => {
  it('pairs each reply with its request in order and rejects with the error as it is', async () => {
    native = await startInvokeBridge({ bin: standInDriver() })
    const answers = await Promise.allSettled([
      native.call('slow', { n: 1 }),
      native.call('fail'),
      native.call('fast', { n: 3 }),
    ])
    expect(answers).toEqual([
      { status: 'fulfilled', value: { cmd: 'slow', args: { n: 1 } } },
      { status: 'rejected', reason: 'command fail failed: DBOperationError' },
      { status: 'fulfilled', value: { cmd: 'fast', args: { n: 3 } } },
    ])
  })

  it('runs in its own directory, kept across a restart and removed on close', async () => {
    native = await startInvokeBridge({ bin: standInDriver() })
    const dir = await native.call('cwd')
    expect(dir).toBe(native.dir)
    await native.restart()
    expect(await native.call('cwd')).toBe(dir)
    await native.close()
    native = undefined
    expect(existsSync(dir)).toBe(false)
  })

  it('rejects waiting and later calls once the driver ends, with its exit and error output', async () => {
    native = await startInvokeBridge({ bin: standInDriver() })
    await expect(native.call('crash')).rejects.toThrow('tolvane-invoke ended (code 3): boom')
    await expect(native.call('fast')).rejects.toThrow('tolvane-invoke ended (code 3)')
  })
})
