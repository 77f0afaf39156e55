import { ref } from 'vue'

// Whether a command was refused because another copy of the app holds the local database. The
// shell looks at the store's lock at start (settings.js, storeHeld), but the store opens at the
// first data command: two copies started before either used it both show their pages, and the
// one that comes second learns it only from a refusal. From then on its window shows the notice
// it would have shown at start, on the sign-in page too.
//
// The shell's refusal names the cause in these words (the data error's reason).
export const STORE_HELD_REASON = 'The store is held by another process of the app'

const refused = ref(false)

// Whether `error` (the shell's error text, or an Error carrying it) is such a refusal.
export function isStoreHeldRefusal(error) {
  const text = typeof error === 'string' ? error : error?.message
  return typeof text === 'string' && text.includes(STORE_HELD_REASON)
}

// Notes a rejected command; the bridge calls this for every rejection.
export function noteRefusal(error) {
  if (isStoreHeldRefusal(error)) refused.value = true
}

// A reactive flag: true once a command was refused for the held store (for the whole run: the
// other copy keeps the store as long as it runs).
export const storeHeldRefused = refused

// For tests: the run afresh.
export function forgetStoreHeldRefusal() {
  refused.value = false
}
