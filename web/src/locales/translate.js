import { hasInjectionContext, inject } from 'vue'

// The translation function for code outside components (the stores, which Pinia sets up in the
// application's context). The bootstrap provides the application's translations under this key;
// texts follow the language in use at the moment they are built.
export const TRANSLATIONS_KEY = Symbol('translations')

export function provideTranslations(app, i18n) {
  app.provide(TRANSLATIONS_KEY, i18n)
}

export function useTranslate() {
  const i18n = hasInjectionContext() ? inject(TRANSLATIONS_KEY, null) : null
  if (!i18n) return (key) => key
  return (key) => i18n.global.t(key)
}
