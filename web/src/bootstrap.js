import { createApp } from 'vue'
import { createPinia } from 'pinia'
import { createI18n } from 'vue-i18n'
import Toast from 'vue-toastification'
import VueAwesomePaginate from 'vue-awesome-paginate'
import 'vue-toastification/dist/index.css'
import './styles/main.css'

import App from './App.vue'
import { createAppRouter } from './router/index.js'
import { messages } from './locales/index.js'
import { provideTranslations } from './locales/translate.js'

export function createTranslations(storage = globalThis.localStorage) {
  return createI18n({
    legacy: false,
    globalInjection: true,
    // Read once at start; the settings page switches the locale at run time.
    locale: storage?.getItem('lang') ?? 'ru',
    fallbackLocale: 'en',
    messages,
  })
}

// Install order matters to the plugins that look each other up while installing.
export function installPlugins(app, { router, pinia, i18n }) {
  app.use(router)
  app.use(pinia)
  app.use(Toast, {})
  app.use(i18n)
  provideTranslations(app, i18n)
  app.use(VueAwesomePaginate)
  return app
}

export function createTolvaneApp({ history } = {}) {
  const pinia = createPinia()
  const i18n = createTranslations()
  const app = createApp(App)
  const router = createAppRouter(history)
  installPlugins(app, { router, pinia, i18n })
  return { app, router, pinia, i18n }
}
