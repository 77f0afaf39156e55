import { afterEach, describe, expect, it } from 'vitest'
import { defineComponent, h, nextTick } from 'vue'
import { flushPromises, mount } from '@vue/test-utils'
import { createMemoryHistory, createRouter } from 'vue-router'
import App from '@/App.vue'
import { createTranslations } from '@/bootstrap.js'
import { messages } from '@/locales/index.js'
import { SETTINGS_GLOBAL } from '@/settings.js'
import { BRIDGE_GLOBAL, invoke } from '@/bridge/invoke.js'
import { forgetStoreHeldRefusal } from '@/bridge/store-held.js'

// A page whose set-up waits until the test lets it go.
function gatedPage(name) {
  let open
  const gate = new Promise((r) => (open = r))
  const component = defineComponent({
    async setup() {
      await gate
      return () => h('section', { 'data-page': name }, name)
    },
  })
  return { component, open }
}

const plain = (name) => defineComponent({ render: () => h('section', { 'data-page': name }, name) })

let wrapper
afterEach(() => {
  wrapper?.unmount()
  delete globalThis[SETTINGS_GLOBAL]
  delete globalThis[BRIDGE_GLOBAL]
  forgetStoreHeldRefusal()
})

describe('App shell', () => {
  it('settles at once when mounted before the first page is chosen', async () => {
    const slow = gatedPage('slow')
    const router = createRouter({ history: createMemoryHistory(), routes: [{ path: '/', component: slow.component }] })
    wrapper = mount(App, { global: { plugins: [router] } })
    router.push('/')
    await flushPromises()
    // The boundary already settled with nothing in it, so the waiting page leaves its place empty.
    expect(wrapper.text()).toBe('')
    slow.open()
    await flushPromises()
    expect(wrapper.find('[data-page="slow"]').exists()).toBe(true)
  })

  it('shows the fallback only when a waiting page is there at mount', async () => {
    const slow = gatedPage('slow')
    const router = createRouter({ history: createMemoryHistory(), routes: [{ path: '/', component: slow.component }] })
    router.push('/')
    await router.isReady()
    wrapper = mount(App, { global: { plugins: [router] } })
    await nextTick()
    const fallback = wrapper.find('div')
    expect(fallback.text()).toBe('Loading...')
    expect(fallback.classes()).toEqual(expect.arrayContaining(['w-full', 'h-full', 'bg-black', 'text-white']))
    slow.open()
    await flushPromises()
    expect(wrapper.text()).toBe('slow')
  })

  it('removes the old page before a waiting new page is ready', async () => {
    const slow = gatedPage('slow')
    const router = createRouter({
      history: createMemoryHistory(),
      routes: [
        { path: '/a', component: plain('a') },
        { path: '/b', component: slow.component },
      ],
    })
    wrapper = mount(App, { global: { plugins: [router] } })
    await router.push('/a')
    await flushPromises()
    expect(wrapper.text()).toBe('a')
    await router.push('/b')
    await flushPromises()
    expect(wrapper.text()).toBe('')
    slow.open()
    await flushPromises()
    expect(wrapper.text()).toBe('slow')
  })

  it('shows nothing for a path that no route matches', async () => {
    const router = createRouter({ history: createMemoryHistory(), routes: [{ path: '/a', component: plain('a') }] })
    wrapper = mount(App, { global: { plugins: [router] } })
    await router.push('/missing')
    await flushPromises()
    expect(wrapper.text()).toBe('')
    expect(wrapper.find('[data-page]').exists()).toBe(false)
  })

  // Another copy of the app holds the local database: the window says so, in the operator's
  // language, and no page is shown, so nothing the operator does can meet a refused command.
  it.each([
    ['uz', ['uz', 'ru', 'en']],
    ['ru', ['ru', 'uz', 'en']],
    ['en', ['en', 'uz', 'ru']],
    ['de', ['uz', 'ru', 'en']], // a language without a table: the tables' own order
  ])('with the page in %s shows that another copy holds the store in %j, in place of every page', async (lang, order) => {
    globalThis[SETTINGS_GLOBAL] = { storeHeld: true }
    const i18n = createTranslations({ getItem: (key) => (key === 'lang' ? lang : null) })
    const router = createRouter({ history: createMemoryHistory(), routes: [{ path: '/', component: plain('auth') }] })
    wrapper = mount(App, { global: { plugins: [router, i18n] } })
    await router.push('/')
    await flushPromises()
    const notice = wrapper.find('[data-page="store-held"]')
    expect(notice.exists()).toBe(true)
    expect(notice.attributes('role')).toBe('alert')
    // The page's language first, then the others: this copy may not read the language the
    // operator chose, which the running copy's storage holds.
    const shown = notice.findAll('p').map((p) => [p.attributes('lang'), p.text()])
    expect(shown).toEqual(order.map((l) => [l, messages[l].errors['store-held']]))
    expect(wrapper.find('[data-page="auth"]').exists()).toBe(false)
  })

  it.each([{}, { storeHeld: false }, { storeHeld: 'true' }])('shows the pages when the start state is %j', async (state) => {
    globalThis[SETTINGS_GLOBAL] = state
    const router = createRouter({ history: createMemoryHistory(), routes: [{ path: '/', component: plain('auth') }] })
    wrapper = mount(App, { global: { plugins: [router] } })
    await router.push('/')
    await flushPromises()
    expect(wrapper.find('[data-page="store-held"]').exists()).toBe(false)
    expect(wrapper.find('[data-page="auth"]').exists()).toBe(true)
  })
  // Two copies started before either opened the store both show their pages: the one whose
  // command is refused because the other holds it shows the notice from then on, in place of the
  // page it was on, as it would have at start. Another refusal leaves the page.
  it('shows the notice in place of the page once a command is refused for the held store', async () => {
    globalThis[SETTINGS_GLOBAL] = {}
    let refusal = 'command check_auth failed: Db(Tx)'
    globalThis[BRIDGE_GLOBAL] = { invoke: () => Promise.reject(refusal) }
    const i18n = createTranslations({ getItem: () => 'en' })
    const router = createRouter({ history: createMemoryHistory(), routes: [{ path: '/', component: plain('auth') }] })
    wrapper = mount(App, { global: { plugins: [router, i18n] } })
    await router.push('/')
    await flushPromises()
    await invoke('check_auth').catch(() => {})
    await flushPromises()
    expect(wrapper.find('[data-page="auth"]').exists()).toBe(true)
    expect(wrapper.find('[data-page="store-held"]').exists()).toBe(false)
    refusal = 'command check_auth failed: Db(Tx { reason: "The store is held by another process of the app: close it" })'
    await invoke('check_auth').catch(() => {})
    await flushPromises()
    const notice = wrapper.find('[data-page="store-held"]')
    expect(notice.exists()).toBe(true)
    expect(notice.find('p').text()).toBe(messages.en.errors['store-held'])
    expect(wrapper.find('[data-page="auth"]').exists()).toBe(false)
  })
})
