// The real command bridge for end-to-end tests: runs the headless driver `tolvane-invoke` (its
// path in $TOLVANE_INVOKE_BIN) in a fresh temporary working directory, so the local database
// "./tolvanedb.db" is the driver's own, and connects Playwright pages to it in place of the fake
// bridge. The driver reads one {"cmd", "args"} line per request and answers one {"ok"} or
// {"error"} line each, in request order.
//
//   const native = await startInvokeBridge()           // throws when $TOLVANE_INVOKE_BIN is not set
//   const tab = await openUi(browser, pages, { bridge: native, cloudUrl: cloud.url })
//   await native.call('get_rooms')                      // from the test itself: resolves or rejects
//   await native.restart()                              // a new driver on the same working directory
//   await native.close()                                // ends the driver, removes the directory
//
// In the page, `window.__TOLVANE_BRIDGE__.invoke(command, args)` resolves with the reply's "ok" or
// rejects with its "error" as it is (the native error text), as the fake bridge does;
// `window.__TOLVANE_BRIDGE__.calls` lists every call as { command, args }.
import { spawn } from 'node:child_process'
import { existsSync, mkdtempSync, rmSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { createInterface } from 'node:readline'

export const BRIDGE_GLOBAL = '__TOLVANE_BRIDGE__'
const BINDING = '__tolvaneInvoke'

// The driver's path, or an error that says how to give it.
export function invokeBinary(env = process.env) {
  const bin = env.TOLVANE_INVOKE_BIN
  if (!bin) {
    throw new Error(
      'TOLVANE_INVOKE_BIN is not set: these tests run the real command driver. Build it with ' +
        '"cmake --build build --target tolvane-invoke" and run them with ' +
        'TOLVANE_INVOKE_BIN=<repository>/build/desktop/tolvane-invoke (scripts/test.sh does both).',
    )
  }
  if (!existsSync(bin)) throw new Error(`TOLVANE_INVOKE_BIN names ${bin}, which does not exist: build the target tolvane-invoke`)
  return bin
}

// One driver process: requests go out in order and each reply line settles the oldest one waiting.
function runDriver(bin, dir) {
  const child = spawn(bin, [], { cwd: dir, stdio: ['pipe', 'pipe', 'pipe'] })
  const waiting = []
  let stderr = ''
  let ended = null
  child.stderr.on('data', (chunk) => {
    stderr += chunk
  })
  const fail = (error) => {
    for (const w of waiting.splice(0)) w.reject(error)
  }
  const exited = new Promise((resolve) => {
    child.on('error', (error) => {
      ended = error
      fail(error)
      resolve()
    })
    child.on('close', (code, signal) => {
      ended = new Error(`tolvane-invoke ended (${signal ?? `code ${code}`})${stderr ? `: ${stderr.trim()}` : ''}`)
      fail(ended)
      resolve()
    })
  })
  createInterface({ input: child.stdout }).on('line', (line) => {
    const w = waiting.shift()
    if (!w) return
    try {
      w.resolve(JSON.parse(line))
    } catch {
      w.reject(new Error(`tolvane-invoke answered a line that is not JSON: ${line}`))
    }
  })

  return {
    // Resolves with the reply object as the driver wrote it: { ok } or { error }.
    send(cmd, args) {
      if (ended) return Promise.reject(ended)
      return new Promise((resolve, reject) => {
        waiting.push({ resolve, reject })
        child.stdin.write(`${JSON.stringify({ cmd, args: args ?? {} })}\n`)
      })
    },
    // The driver ends at the end of its input once its commands are done; one that hangs is killed.
    async stop() {
      if (!ended) {
        child.stdin.end()
        const timer = setTimeout(() => child.kill('SIGKILL'), 5000)
        await exited
        clearTimeout(timer)
      }
      return { stderr }
    },
  }
}

// Page-side half: the bridge object the UI looks for, forwarding to the binding. The binding
// answers the reply object rather than throwing, so a rejection carries the native value as it is.
function pageBridge({ global, binding }) {
  const calls = []
  window[global] = {
    calls,
    invoke(command, args = {}) {
      calls.push({ command, args: JSON.parse(JSON.stringify(args ?? {})) })
      return window[binding](command, args ?? {}).then((reply) => ('error' in reply ? Promise.reject(reply.error) : reply.ok))
    },
  }
}

export async function startInvokeBridge({ bin = invokeBinary() } = {}) {
  const dir = mkdtempSync(join(tmpdir(), 'tolvane-invoke-'))
  let driver = runDriver(bin, dir)

  return {
    dir,
    // Puts the bridge in the page before its scripts run; call before the first navigation.
    async attach(page) {
      await page.exposeBinding(BINDING, (_source, command, args) => driver.send(command, args))
      await page.addInitScript(pageBridge, { global: BRIDGE_GLOBAL, binding: BINDING })
    },
    async call(command, args = {}) {
      const reply = await driver.send(command, args)
      if ('error' in reply) throw reply.error
      return reply.ok
    },
    // As if the application started again on the same local database.
    async restart() {
      await driver.stop()
      driver = runDriver(bin, dir)
    },
    async close() {
      const result = await driver.stop()
      rmSync(dir, { recursive: true, force: true })
      return result
    },
  }
}
