// Field rules of the profile form.

// "+998", the operator code, then three, two and two digits, each group after one white space.
export const PHONE_PATTERN = /^\+998\s(97|90|99|88|93|95|77|91|50|33|20|94|98)\s\d{3}\s\d{2}\s\d{2}$/

export const PHONE_MASK = '+998 ## ### ## ##'

// What the phone field holds after a focus on it while empty.
export const PHONE_PREFIX = '+998 '

// A name is written in the letters of the app's languages: Latin (English, Uzbek Latin) or
// Cyrillic (Russian with ё, Uzbek Cyrillic with ғ қ ў ҳ), one alphabet for first and last name
// together. Uzbek Latin marks o' and g' with an apostrophe (any of its usual forms), and a double
// name joins its parts with a hyphen between two letters. Both cases of each letter are listed:
// matching without regard to case would fold other characters into them (the Kelvin sign into k,
// the long s into s, the rounded ve into в).
const APOSTROPHES = "'ʻʼ’‘`"
const nameIn = (letters) => new RegExp(`^[${letters}](?:[${letters}${APOSTROPHES}]|-(?=[${letters}]))*$`, 'u')
const LATIN_NAME = nameIn('a-zA-Z')
const CYRILLIC_NAME = nameIn('а-яА-ЯёЁғҒқҚўЎҳҲ')
const anyName = (name) => LATIN_NAME.test(name) || CYRILLIC_NAME.test(name)

// What is wrong with the pair, as a message key, or null when nothing is. An empty name is left to
// the form, which wants both filled.
export function nameProblem(firstName, lastName) {
  const names = [firstName, lastName].filter((n) => n !== '')
  if (names.length === 0) return 'errors.name-letters'
  if (!names.every(anyName)) return 'errors.name-letters'
  if (!names.every((n) => LATIN_NAME.test(n)) && !names.every((n) => CYRILLIC_NAME.test(n))) return 'errors.name-alphabet'
  return null
}

// The stored number ("+998" and nine digits) cut by position into the groups of the mask. Extra
// characters are dropped; a short text gives short or empty groups, still joined by four spaces.
export function regroupPhone(phone) {
  const text = typeof phone === 'string' ? phone : ''
  return [text.slice(0, 4), text.slice(4, 6), text.slice(6, 9), text.slice(9, 11), text.slice(11, 13)].join(' ')
}

// The number as the cloud takes it: every space removed.
export function compactPhone(phone) {
  return phone.replaceAll(' ', '')
}

export function isPhoneValid(phone) {
  return PHONE_PATTERN.test(phone)
}

export function isNameValid(firstName, lastName) {
  return nameProblem(firstName, lastName) === null
}
