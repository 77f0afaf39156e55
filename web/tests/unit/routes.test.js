import { describe, expect, it } from 'vitest'
import { createMemoryHistory } from 'vue-router'
import { createAppRouter, routes } from '@/router/index.js'

// Flattens the table to rows of [full path, name, has component, redirect].
function rows(list, prefix = '') {
  return list.flatMap((r) => {
    const full = r.path.startsWith('/') ? r.path : `${prefix.replace(/\/$/, '')}/${r.path}`.replace(/\/$/, '') || '/'
    return [[full, r.name, typeof r.component === 'function', r.redirect], ...rows(r.children ?? [], full)]
  })
}

describe('route table', () => {
  it('lists the routes in order, with the path-only group record for watching', () => {
    expect(rows(routes)).toEqual([
      ['/auth', 'auth', true, undefined],
      ['/', 'root', true, '/auth'],
      ['/watching', undefined, false, undefined],
      ['/watching', 'watching', true, undefined],
      ['/watching/camera/:id', 'camera', true, undefined],
      ['/profile', 'profile', true, undefined],
      ['/archive', 'archive', true, undefined],
      ['/settings', 'settings', true, undefined],
    ])
  })

  it('has no guards, meta fields or catch-all patterns', () => {
    const all = rows(routes).map(([p]) => p)
    expect(all.some((p) => p.includes('*') || p.includes('(.*)'))).toBe(false)
    const walk = (list) => list.every((r) => !r.beforeEnter && !r.meta && walk(r.children ?? []))
    expect(walk(routes)).toBe(true)
  })

  it('loads every page lazily, on first navigation', async () => {
    const components = rows(routes).filter(([, , has]) => has)
    expect(components).toHaveLength(7)
    for (const r of routes) expect(r.component.length).toBe(0)
    const layout = await routes[1].component()
    expect(layout.default).toBeTruthy()
    // The first import transforms the layout's whole module graph (stores, viewer), which takes a
    // while on a busy machine.
  }, 30000)
})

describe('navigation', () => {
  const cases = [
    // [path asked for, address shown, route name, matched names (outermost first), params]
    ['/', '/auth', 'auth', ['auth'], {}],
    ['/auth', '/auth', 'auth', ['auth'], {}],
    ['/watching', '/watching', 'watching', ['root', undefined, 'watching'], {}],
    ['/watching/camera/cam_1', '/watching/camera/cam_1', 'camera', ['root', undefined, 'camera'], { id: 'cam_1' }],
    ['/watching/camera/%E2%9F%A8x%20y%E2%9F%A9', '/watching/camera/%E2%9F%A8x%20y%E2%9F%A9', 'camera', ['root', undefined, 'camera'], { id: '\u27E8x y\u27E9' }],
    ['/profile/', '/profile/', 'profile', ['root', 'profile'], {}],
    ['/profile', '/profile', 'profile', ['root', 'profile'], {}],
    ['/archive', '/archive', 'archive', ['root', 'archive'], {}],
    ['/settings', '/settings', 'settings', ['root', 'settings'], {}],
  ]

  it.each(cases)('%s', async (path, shown, name, matched, params) => {
    const router = createAppRouter(createMemoryHistory())
    await router.push(path)
    const route = router.currentRoute.value
    expect(route.fullPath).toBe(shown)
    expect(route.name).toBe(name)
    expect(route.matched.map((m) => m.name)).toEqual(matched)
    expect(route.params).toEqual(params)
  })

  it('matches nothing for an unknown path, without redirecting', async () => {
    const router = createAppRouter(createMemoryHistory())
    await router.push('/nowhere/at/all')
    expect(router.currentRoute.value.fullPath).toBe('/nowhere/at/all')
    expect(router.currentRoute.value.matched).toEqual([])
  })

  it('uses plain paths without "#" in the browser', () => {
    const router = createAppRouter()
    expect(router.options.history.base).toBe('')
    expect(router.resolve('/watching').href).toBe('/watching')
  })
})
