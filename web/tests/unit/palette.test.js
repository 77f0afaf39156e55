import { describe, expect, it } from 'vitest'
import { detectionBoxStyle, roomAccent, roomAccents } from '@/styles/palette.js'

describe('room accents', () => {
  it.each([
    [0, '#FF1010'],
    [1, '#00FF19'],
    [8, '#E5E7EB'], // the ninth room
    [9, '#FF1010'], // the tenth starts again
    [17, '#E5E7EB'],
  ])('room at index %i takes %s', (index, colour) => {
    expect(roomAccent(index)).toBe(colour)
  })

  it('cycles through nine colours', () => {
    expect(roomAccents).toHaveLength(9)
  })
})

describe('detection boxes', () => {
  it.each([
    ['Fire', 'rgba(0, 255, 25, 1)', 'normal normal 35px sans-serif'],
    ['Smoke', 'rgba(255, 16, 16, 1)', 'normal normal 25px sans-serif'],
    ['Other', 'rgba(255, 16, 16, 1)', 'normal normal 25px sans-serif'],
  ])('%s', (cls, color, font) => {
    expect(detectionBoxStyle(cls)).toEqual({ color, font })
  })
})
