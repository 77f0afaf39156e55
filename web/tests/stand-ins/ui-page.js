// Opens the built UI in a new tab of a Chromium from chromium.js, set up the way the desktop shell
// would: the cloud base address pointed at a stand-in, the fake command bridge with a seed (or the
// real commands through the headless driver, see invoke-bridge.js), and optionally no network
// reported. These options are the only seam.
//
//   const tab = await openUi(browser, pages, { cloudUrl: cloud.url, seed: { user }, storage: { lang: 'en' } })
//   await tab.page.fill('input[name="username"]', 'operator')
//   const calls = await tab.bridgeCalls()           // commands the UI called, in order
//   const tables = await tab.bridgeTables()         // what the fake keeps; seedFromTables(tables) seeds another tab
//   await tab.close()
//
// Options: `path` (default "/auth"), `cloudUrl`, `seed` (fake bridge tables), `offline` (navigator.onLine
// answers false; the page and its files still load), `storage` (local storage set once, before the
// first page load of the tab: everything else in it is removed; reloads keep what the UI wrote),
// `settings` (further injected settings, such as `stunServer`), `bridge` (a bridge from invoke-bridge.js,
// the real native commands, in place of the fake: `seed` then does nothing and `bridgeTables()` has nothing).
// `tab.console` collects the tab's console messages and page errors as { type, text }.
import { fakeBridgeScript } from './fake-bridge.js'

export const SETTINGS_GLOBAL = '__TOLVANE_SETTINGS__'

export async function openUi(browser, pages, { path = '/auth', cloudUrl, seed = {}, offline = false, storage = {}, settings = {}, bridge } = {}) {
  const page = await browser.context.newPage()
  const messages = []
  page.on('console', (m) => messages.push({ type: m.type(), text: m.text() }))
  page.on('pageerror', (e) => messages.push({ type: 'pageerror', text: String(e?.message ?? e) }))

  await page.addInitScript(
    ({ storage, settings }) => {
      if (!sessionStorage.getItem('__ui-page-storage-set')) {
        localStorage.clear()
        for (const [k, v] of Object.entries(storage)) localStorage.setItem(k, v)
        sessionStorage.setItem('__ui-page-storage-set', '1')
      }
      window[settings.name] = settings.value
    },
    { storage, settings: { name: SETTINGS_GLOBAL, value: { ...settings, ...(cloudUrl ? { cloudBaseUrl: cloudUrl } : {}) } } },
  )
  if (offline) {
    await page.addInitScript(() => {
      Object.defineProperty(Navigator.prototype, 'onLine', { configurable: true, get: () => false })
    })
  }
  if (bridge) await bridge.attach(page)
  else await page.addInitScript({ content: fakeBridgeScript(seed) })
  await page.goto(`${pages.url}${path}`)

  return {
    page,
    console: messages,
    bridgeCalls: () => page.evaluate(() => window.__TOLVANE_BRIDGE__.calls),
    bridgeTables: () => page.evaluate(() => window.__TOLVANE_BRIDGE__.tables),
    storage: () => page.evaluate(() => ({ ...localStorage })),
    // Problems of the page itself: script errors and framework warnings (failed requests that the
    // browser reports on the console are expected in refusal tests and are left out).
    problems: () => messages.filter((m) => m.type === 'pageerror' || /\[Vue warn\]|\[intlify\]/.test(m.text)),
    close: () => page.close(),
  }
}

// A fake bridge seed holding what another tab's fake bridge keeps (its `bridgeTables()`), as if
// the application started again on the same local copy.
export function seedFromTables(tables) {
  const seed = { rooms: tables.room, devices: tables.device, auth: tables.auth }
  if (tables.user[0]) seed.user = tables.user[0]
  if (tables.counts[0]) seed.counts = tables.counts[0]
  return seed
}
