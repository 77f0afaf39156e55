import { describe, expect, it } from 'vitest'
import { compactPhone, isNameValid, isPhoneValid, regroupPhone } from '@/utils/profile-rules.js'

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
    ['Aziz', 'Karimov', true],
    ['AZIZ', 'karimov', true],
    ['Азиз', 'Каримов', true],
    ['АЗИЗ', 'каримов', true],
    ['Aziz', '', true],
    ['Aziz', 'Каримов', false],
    ['Anna-Maria', 'Smith', false],
    ["O'tkir", 'Karimov', false],
    ['Aziz ', 'Karimov', false],
    ['Семён', 'Петров', false],
    ['Aziz2', 'Karimov', false],
    ['Müller', 'Hans', false],
    ['', '', false],
  ])('%j with %j valid %s', (first, last, valid) => {
    expect(isNameValid(first, last)).toBe(valid)
  })
})
