// Field rules of the profile form.

// "+998", the operator code, then three, two and two digits, each group after one white space.
export const PHONE_PATTERN = /^\+998\s(97|90|99|88|93|95|77|91|50|33|20|94|98)\s\d{3}\s\d{2}\s\d{2}$/

export const PHONE_MASK = '+998 ## ### ## ##'

// What the phone field holds after a focus on it while empty.
export const PHONE_PREFIX = '+998 '

// First and last name joined: Latin letters only, or Cyrillic а to я only, in either case.
export const NAME_PATTERN = /^[a-z]+$|^[а-я]+$/i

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
  return NAME_PATTERN.test(`${firstName}${lastName}`)
}
