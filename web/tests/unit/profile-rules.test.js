import { describe, expect, it } from 'vitest'
import { compactPhone, isNameValid, isPhoneValid, nameProblem, regroupPhone } from '@/utils/profile-rules.js'

describe('phone regrouping', () => {
  it.each([
    ['+998901234567', '+998 90 123 45 67'],
    ['+99890123456789', '+998 90 123 45 67'],
    ['+99890', '+998 90   '],
    ['+9989012', '+998 90 12  '],
    ['', '    '],
    [null, '    '],
  ])('%j is shown as %j', (stored, shown) => {
    expect(regroupPhone(stored)).toBe(shown)
  })

  it('goes back to the stored form with every space removed', () => {
    expect(compactPhone('+998 90 123 45 67')).toBe('+998901234567')
  })
})

describe('phone pattern', () => {
  it.each(['97', '90', '99', '88', '93', '95', '77', '91', '50', '33', '20', '94', '98'])('accepts the operator code %s', (code) => {
    expect(isPhoneValid(`+998 ${code} 123 45 67`)).toBe(true)
  })

  it.each([
    ['an unknown operator code', '+998 71 123 45 67'],
    ['an incomplete number', '+998 90 123 45 6'],
    ['a digit too many', '+998 90 123 45 678'],
    ['no spaces', '+998901234567'],
    ['another country code', '+997 90 123 45 67'],
    ['the prefix alone', '+998 '],
    ['a trailing space', '+998 90 123 45 67 '],
  ])('refuses %s', (_, phone) => {
    expect(isPhoneValid(phone)).toBe(false)
  })

  it('takes any single white-space character between the groups', () => {
    expect(isPhoneValid('+998\t90\t123\t45\t67')).toBe(true)
    expect(isPhoneValid('+998  90 123 45 67')).toBe(false)
  })
})

describe('name check', () => {
  it.each([
    ['Aziz', 'Karimov', null],
    ['AZIZ', 'karimov', null],
    ['Азиз', 'Каримов', null],
    ['АЗИЗ', 'каримов', null],
    ['Aziz', '', null],
    ["G'ulom", "O'g'li", null],
    ['Gʻulom', 'Toʻxtayev', null],
    ['G’ulom', 'Karimov', null],
    ['Anna-Maria', 'Smith', null],
    ['Семён', 'Петров', null],
    ['Ғулом', 'Қодиров', null],
    ['Ўткир', 'Ҳасанов', null],
    ['Анна-Мария', 'Иванова', null],
    ['Aziz', 'Каримов', 'errors.name-alphabet'],
    ["O'tkir", 'Ҳасанов', 'errors.name-alphabet'],
    ['Aziz ', 'Karimov', 'errors.name-letters'],
    ['Aziz2', 'Karimov', 'errors.name-letters'],
    ['Müller', 'Hans', 'errors.name-letters'],
    ['-Aziz', 'Karimov', 'errors.name-letters'],
    ['Aziz-', 'Karimov', 'errors.name-letters'],
    ['Anna--Maria', 'Smith', 'errors.name-letters'],
    ["'Aziz", 'Karimov', 'errors.name-letters'],
    ['', '', 'errors.name-letters'],
    // Only the alphabets' own letters: no character that merely folds to one of them.
    ['\u212Aarimov', 'Aziz', 'errors.name-letters'],
    ['Aziz', 'Ali\u017Fher', 'errors.name-letters'],
    ['\u1C80\u0430\u0434\u0438\u043C', '\u0418\u0432\u0430\u043D\u043E\u0432', 'errors.name-letters'],
    ['\u0130lhom', 'Karimov', 'errors.name-letters'],
    ['ЁЛКИН', 'ҒҚЎҲ', null],
  ])('%j with %j: %s', (first, last, problem) => {
    expect(nameProblem(first, last)).toBe(problem)
    expect(isNameValid(first, last)).toBe(problem === null)
  })
})
