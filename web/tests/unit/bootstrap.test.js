import { afterEach, beforeEach, describe, expect, it } from 'vitest'
import { createApp, h, resolveDirective, withDirectives } from 'vue'
import { createPinia } from 'pinia'
import { createMemoryHistory } from 'vue-router'
import { flushPromises } from '@vue/test-utils'
import { createTolvaneApp, createTranslations, installPlugins } from '@/bootstrap.js'
import { createAppRouter } from '@/router/index.js'

let mounted
beforeEach(() => {
  localStorage.clear()
  document.body.innerHTML = '<div id="app"></div>'
})
afterEach(() => {
  mounted?.unmount()
  mounted = undefined
})

describe('translation service', () => {
  it.each([
    [null, 'ru'],
    ['uz', 'uz'],
    ['en', 'en'],
    ['de', 'de'],
  ])('with "lang" %s starts in %s, falling back to en', (stored, locale) => {
    if (stored !== null) localStorage.setItem('lang', stored)
    const i18n = createTranslations()
    expect(i18n.mode).toBe('composition')
    expect(i18n.global.locale.value).toBe(locale)
    expect(i18n.global.fallbackLocale.value).toBe('en')
    expect(i18n.global.availableLocales.sort()).toEqual(['en', 'ru', 'uz'])
  })

  it('shows English texts when "lang" names no table', () => {
    localStorage.setItem('lang', 'de')
    const i18n = createTranslations()
    i18n.global.missingWarn = false
    i18n.global.fallbackWarn = false
    expect(i18n.global.t('navbar.watching')).toBe('Watching')
  })
})

describe('bootstrap', () => {
  it('installs router, stores, toasts, translations and pagination in that order', () => {
    const app = createApp({ render: () => null })
    const used = []
    const use = app.use.bind(app)
    app.use = (plugin, ...options) => {
      used.push([plugin, options])
      return use(plugin, ...options)
    }
    const router = createAppRouter(createMemoryHistory())
    const pinia = createPinia()
    const i18n = createTranslations()
    installPlugins(app, { router, pinia, i18n })
    expect(used.map(([p]) => p)).toEqual([router, pinia, expect.anything(), i18n, expect.anything()])
    expect(used[2][1]).toEqual([{}]) // the toast service gets an empty options object
    expect(app._context.components.VueAwesomePaginate).toBeTruthy()
    expect(app._context.directives.t).toBeTruthy()
    expect(app.config.globalProperties.$t).toBeTypeOf('function')
  })

  it('mounts on #app with the sign-in page first, whatever path was asked', async () => {
    localStorage.setItem('lang', 'en')
    const { app, router, i18n } = createTolvaneApp({ history: createMemoryHistory() })
    mounted = app
    app.mount('#app')
    await router.push('/')
    await flushPromises()
    expect(router.currentRoute.value.fullPath).toBe('/auth')
    expect(document.querySelector('#app [data-page="auth"]')).not.toBeNull()
    expect(i18n.global.locale.value).toBe('en')
  })

  it('lets every template call $t and use v-t', async () => {
    localStorage.setItem('lang', 'uz')
    const { app, router } = createTolvaneApp({ history: createMemoryHistory() })
    mounted = app
    router.addRoute({
      path: '/probe',
      component: {
        render() {
          return h('div', [
            h('p', this.$t('navbar.archive')),
            withDirectives(h('span'), [[resolveDirective('t'), 'navbar.settings']]),
          ])
        },
      },
    })
    app.mount('#app')
    await router.push('/probe')
    await flushPromises()
    expect(document.querySelector('#app p').textContent).toBe('Arxiv')
    expect(document.querySelector('#app span').textContent).toBe('Sozlamalar')
  })
})
