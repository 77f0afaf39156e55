// Starts Debian's Chromium headless through playwright-core for end-to-end tests (no display
// needed, no browser download: the system binary is used). Each launch gets a fresh profile
// folder, removed again by close().
//
//   const browser = await launchChromium()             // { context, page, console, close }
//   await browser.page.addInitScript({ content: fakeBridgeScript(seed) })
//   await browser.page.goto(url)
//   expect(browser.console.filter((m) => m.type === 'error')).toEqual([])
//   await browser.close()
//
// `console` collects the page's console messages as { type, text } (the UI's diagnostics), and
// page errors as { type: 'pageerror', text }. Options: `viewport` (default 1280 x 800), `executablePath`
// (default /usr/bin/chromium or $CHROMIUM_PATH).
import { mkdtempSync, rmSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { chromium } from 'playwright-core'

export const chromiumArgs = [
  '--headless',
  '--no-sandbox',
  '--disable-gpu',
  '--disable-quic',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
  // Local candidates keep their real addresses, so live video from a stand-in device connects.
  '--disable-features=WebRtcHideLocalIpsWithMdns',
]

export async function launchChromium({ viewport = { width: 1280, height: 800 }, executablePath } = {}) {
  const userDataDir = mkdtempSync(join(tmpdir(), 'tolvane-chromium-'))
  const context = await chromium.launchPersistentContext(userDataDir, {
    executablePath: executablePath ?? process.env.CHROMIUM_PATH ?? '/usr/bin/chromium',
    headless: true,
    args: chromiumArgs,
    viewport,
  })
  const page = context.pages()[0] ?? (await context.newPage())
  const messages = []
  page.on('console', (m) => messages.push({ type: m.type(), text: m.text() }))
  page.on('pageerror', (e) => messages.push({ type: 'pageerror', text: String(e?.message ?? e) }))
  return {
    context,
    page,
    console: messages,
    userDataDir,
    async close() {
      await context.close()
      rmSync(userDataDir, { recursive: true, force: true })
    },
  }
}
