// Settings the UI reads once at start. The desktop shell (or a test) may inject them before the
// page's scripts run, under `window.__TOLVANE_SETTINGS__`; otherwise the build's value
// (VITE_CLOUD_BASE_URL) or the built-in default applies.
export const SETTINGS_GLOBAL = '__TOLVANE_SETTINGS__'

export const DEFAULT_CLOUD_BASE_URL = 'https://cloud.tolvane.example'

function injected(scope, key) {
  const value = scope?.[SETTINGS_GLOBAL]?.[key]
  return typeof value === 'string' && value !== '' ? value : undefined
}

export function cloudBaseUrl(scope = globalThis) {
  return injected(scope, 'cloudBaseUrl') ?? (import.meta.env?.VITE_CLOUD_BASE_URL || DEFAULT_CLOUD_BASE_URL)
}

// The one STUN server of the cameras' peer connections.
export const DEFAULT_STUN_SERVER = 'stun:stun.l.google.com:19302'

export function stunServer(scope = globalThis) {
  return injected(scope, 'stunServer') ?? (import.meta.env?.VITE_STUN_SERVER || DEFAULT_STUN_SERVER)
}

// Whether the shell found at start that another copy of the app holds the local database: every
// data command of this one would be refused, so the window says so in place of its pages.
export function storeHeld(scope = globalThis) {
  return scope?.[SETTINGS_GLOBAL]?.storeHeld === true
}
