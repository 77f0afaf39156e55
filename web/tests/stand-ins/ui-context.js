// What a unit test needs to run the UI's stores and components as the application does: the fake
// command bridge, a Pinia, the translations (provided to the stores as the bootstrap does) and a
// router on memory history with the application's routes.
//
//   const ui = createUiContext({ seed: { rooms: [makeRoom()] }, lang: 'en' })
//   mount(Component, { global: { plugins: ui.plugins } })      // or, without a component:
//   const store = useRoomsStore()                              // the active Pinia is ui.pinia
//   ui.bridge.calls, ui.router, ui.i18n
//   ui.dispose()                                                // removes the fake bridge
import { createApp } from 'vue'
import { createPinia, setActivePinia } from 'pinia'
import { createMemoryHistory } from 'vue-router'
import { createTranslations } from '@/bootstrap.js'
import { provideTranslations } from '@/locales/translate.js'
import { createAppRouter } from '@/router/index.js'
import { installFakeBridge, uninstallFakeBridge } from './fake-bridge.js'

export function createUiContext({ seed = {}, lang = 'en' } = {}) {
  const bridge = installFakeBridge(seed)
  const pinia = createPinia()
  const i18n = createTranslations({ getItem: (key) => (key === 'lang' ? lang : null) })
  const router = createAppRouter(createMemoryHistory())
  const translations = { install: (app) => provideTranslations(app, i18n) }
  // A host application, so stores used outside a mounted component still have the translations.
  const host = createApp({ render: () => null })
  host.use(pinia)
  host.use(translations)
  setActivePinia(pinia)
  return {
    bridge,
    pinia,
    i18n,
    router,
    plugins: [router, pinia, i18n, translations],
    dispose() {
      uninstallFakeBridge()
    },
  }
}
