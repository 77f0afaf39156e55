import { describe, expect, it } from 'vitest'
import { existsSync, readdirSync, readFileSync } from 'node:fs'
import { distDir } from '../stand-ins/page-server.js'

// The window's engine (a Chromium 102 core) drops a whole media query written in range syntax, and
// with it the rules that keep the toasts inside the window.
describe('the built style sheets', () => {
  const assets = `${distDir}/assets`
  const sheets = existsSync(assets) ? readdirSync(assets).filter((f) => f.endsWith('.css')) : []

  it('exist', () => {
    expect(sheets.length).toBeGreaterThan(0)
  })

  it.each(sheets)('%s writes media queries the window can read', (file) => {
    const css = readFileSync(`${assets}/${file}`, 'utf8')
    const queries = css.match(/@media[^{]*/g) ?? []
    expect(queries.filter((q) => /[<>]=?/.test(q))).toEqual([])
    // The toasts' own rules are among them.
    if (css.includes('Vue-Toastification__container')) expect(queries.some((q) => /max-width:\s*600px/.test(q))).toBe(true)
  })
})
