import { describe, expect, it } from 'vitest'
import { createI18n } from 'vue-i18n'
import { messages } from '@/locales/index.js'

// Every message key of a table with its text, in table order.
function flatten(table, prefix = '') {
  return Object.entries(table).flatMap(([k, v]) =>
    typeof v === 'string' ? [[`${prefix}${k}`, v]] : flatten(v, `${prefix}${k}.`),
  )
}
const keys = (lang) => flatten(messages[lang]).map(([k]) => k)
const text = (lang, key) => Object.fromEntries(flatten(messages[lang]))[key]

const sections = ['placeholders', 'buttons', 'navbar', 'item-counts', 'profile', 'titles', 'labels', 'text', 'errors', 'languages', 'status', 'toast']
const sizes = { placeholders: 10, buttons: 15, navbar: 5, 'item-counts': 4, profile: 5, titles: 14, labels: 17, text: 1, errors: 8, languages: 4, filters: 4, status: 2, toast: 5 }

describe('message tables', () => {
  it('hold 90 keys in uz and en and 94 in ru', () => {
    expect(keys('uz')).toHaveLength(90)
    expect(keys('en')).toHaveLength(90)
    expect(keys('ru')).toHaveLength(94)
  })

  it('list the sections in the same order, ru with filters between languages and status', () => {
    expect(Object.keys(messages.uz)).toEqual(sections)
    expect(Object.keys(messages.en)).toEqual(sections)
    const ru = [...sections]
    ru.splice(sections.indexOf('status'), 0, 'filters')
    expect(Object.keys(messages.ru)).toEqual(ru)
  })

  it.each(Object.entries(sizes))('section %s holds %i keys', (section, n) => {
    for (const lang of ['uz', 'ru', 'en']) {
      if (section === 'filters' && lang !== 'ru') continue
      expect(flatten(messages[lang][section])).toHaveLength(n)
    }
  })

  it('share one key set apart from filters, in the same order', () => {
    const ruWithoutFilters = keys('ru').filter((k) => !k.startsWith('filters.'))
    expect(keys('uz')).toEqual(keys('en'))
    expect(ruWithoutFilters).toEqual(keys('en'))
    expect(keys('ru').filter((k) => k.startsWith('filters.'))).toEqual([
      'filters.discovery-photos',
      'filters.all-photos',
      'filters.date',
      'filters.rooms-cells',
    ])
  })

  it('nest a third level only under toast', () => {
    expect(Object.keys(messages.en.toast)).toEqual(['success', 'error', 'info'])
    for (const lang of ['uz', 'ru', 'en']) {
      for (const [section, v] of Object.entries(messages[lang])) {
        if (section === 'toast') continue
        expect(Object.values(v).every((t) => typeof t === 'string')).toBe(true)
      }
    }
  })

  it('name sections and keys in lower case words joined by hyphens', () => {
    for (const lang of ['uz', 'ru', 'en']) {
      for (const key of keys(lang)) expect(key).toMatch(/^[a-z]+(-[a-z]+)*(\.[a-z]+(-[a-z]+)*){1,2}$/)
    }
  })

  it('keep plain texts: no placeholders, plural bars or linked keys', () => {
    for (const lang of ['uz', 'ru', 'en']) {
      for (const [key, t] of flatten(messages[lang])) {
        expect(t, `${lang} ${key}`).not.toMatch(/[{}|@$]/)
        expect(t.trim(), `${lang} ${key}`).toBe(t)
      }
    }
  })

  it('end exactly four captions with a colon', () => {
    for (const lang of ['uz', 'ru', 'en']) {
      const withColon = flatten(messages[lang]).filter(([, t]) => t.endsWith(':')).map(([k]) => k)
      expect(withColon).toEqual(['labels.camera', 'labels.room', 'labels.date', 'labels.time'])
    }
  })

  it('write the offline refusal as two sentences on two lines', () => {
    for (const lang of ['uz', 'ru', 'en']) {
      const lines = text(lang, 'errors.offline-auth').split('\n')
      expect(lines).toHaveLength(2)
      expect(lines[0].endsWith('!')).toBe(true)
      expect(lines[1].endsWith('.')).toBe(true)
    }
  })

  it('use the ASCII apostrophe in Uzbek except in three marked places', () => {
    const marked = {
      'status.disabled': 'O\u2018chirilgan',
      'toast.error.command-failed': 'So\u2018rov bajarilishida xatolik yuz berdi',
    }
    for (const [key, t] of flatten(messages.uz)) {
      if (key in marked) {
        expect(t).toBe(marked[key])
      } else if (key === 'errors.offline-auth') {
        expect(t.endsWith('urunib ko\u0060ring.')).toBe(true)
        expect(t.match(/\u0060/g)).toHaveLength(1)
        expect(t).not.toMatch(/[\u2018\u2019\u02BC]/)
      } else {
        expect(t, key).not.toMatch(/[\u2018\u2019\u02BC\u0060]/)
      }
    }
  })

  // A sample across sections and locales, character for character.
  it.each([
    ['en', 'labels.time', 'Time:'],
    ['en', 'titles.ip', 'IP-address'],
    ['en', 'buttons.ai-enabled', 'AI connected'],
    ['en', 'errors.offline-auth', 'The user was not found in the local database!\nTry connecting to the Internet to synchronize the system.'],
    ['uz', 'labels.images-with-detection', 'Aniqlangan rasmlar'],
    ['uz', 'titles.fire-detected', "Yong'in aniqlandi"],
    ['uz', 'languages.uz', "O'zbek tili"],
    ['uz', 'labels.from', 'dan'],
    ['ru', 'buttons.ai-enabled', 'ИИ подключён'],
    ['ru', 'toast.error.default', 'Ошибка'],
    ['ru', 'labels.all-images', 'Все Фотографии'],
    ['ru', 'filters.all-photos', 'Все фотографии'],
    ['ru', 'errors.offline-auth', 'Пользователь в локальной базе данных не найден!\nПопробуйте подключиться к интернету, для синхронизации системы.'],
    ['ru', 'toast.success.change-password', 'Пароль успешно был изменён!'],
    ['ru', 'titles.branch', 'Ветвь'],
  ])('%s %s', (lang, key, want) => {
    expect(text(lang, key)).toBe(want)
  })
})

describe('lookups through the translation service', () => {
  const i18n = (locale) =>
    createI18n({ legacy: false, locale, fallbackLocale: 'en', messages, missingWarn: false, fallbackWarn: false }).global

  it.each(['uz', 'ru', 'en'])('answer every %s text unchanged', (lang) => {
    const { t } = i18n(lang)
    for (const [key, want] of flatten(messages[lang])) expect(t(key), key).toBe(want)
  })

  it('shows the key path for a filters key outside ru', () => {
    expect(i18n('uz').t('filters.date')).toBe('filters.date')
    expect(i18n('en').t('filters.date')).toBe('filters.date')
    expect(i18n('ru').t('filters.date')).toBe('По дате')
  })

  it('shows English for a locale without a table', () => {
    const { t } = i18n('de')
    expect(t('navbar.logout')).toBe('Logout')
    expect(t('languages.de')).toBe('languages.de')
  })

  it('names the languages in the current locale', () => {
    expect(['uz', 'ru', 'en'].map((c) => i18n('ru').t(`languages.${c}`))).toEqual(['Узбекский', 'Русский', 'Английский'])
    expect(['uz', 'ru', 'en'].map((c) => i18n('uz').t(`languages.${c}`))).toEqual(["O'zbek tili", 'Rus tili', 'Ingliz tili'])
  })
})
