// The UI's only way to the native commands, used by ./native-commands.js alone (everything else
// calls that module's functions). The desktop shell injects an object under
// `window.__TOLVANE_BRIDGE__` whose `invoke(command, args)` answers a promise with the command's
// JSON answer, or rejects with the shell's error text when the arguments do not decode.
// Tests either install a fake bridge under the same name or mock this module.
import { noteRefusal } from './store-held.js'

export const BRIDGE_GLOBAL = '__TOLVANE_BRIDGE__'

// A refusal because another copy of the app holds the local database is noted on its way to the
// caller (./store-held.js), so the window can say so whichever command met it.
function noted(error) {
  noteRefusal(error)
  throw error
}

export function invoke(command, args = {}) {
  const bridge = globalThis[BRIDGE_GLOBAL]
  if (!bridge || typeof bridge.invoke !== 'function') {
    return Promise.reject(new Error(`native command bridge is not available (command ${command})`))
  }
  try {
    return Promise.resolve(bridge.invoke(command, args)).catch(noted)
  } catch (error) {
    return Promise.reject(error).catch(noted)
  }
}
