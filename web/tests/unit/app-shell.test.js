import { afterEach, describe, expect, it } from 'vitest'
import { defineComponent, h, nextTick } from 'vue'
import { flushPromises, mount } from '@vue/test-utils'
import { createMemoryHistory, createRouter } from 'vue-router'
import App from '@/App.vue'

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
afterEach(() => wrapper?.unmount())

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
})
