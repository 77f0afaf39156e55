import { describe, expect, it } from 'vitest'
import { detectionItems, getDetectionPercent, hasDetection } from '@/detection/record.js'

const item = (class_type, confidence) => ({ class: { class_type, confidence }, location_on_frame: { center: [0, 0], width: 1, height: 1 } })
const three = [item('Fire', 0.4), item('Smoke', 0.3), item('Fire', 0.9)]

describe('detection percentage', () => {
  it.each([
    ['the largest fire', three, 'Fire', '90.00'],
    ['the one smoke', three, 'Smoke', '30.00'],
    ['written with two decimals', [item('Fire', 0.87654)], 'Fire', '87.65'],
    ['full confidence', [item('Smoke', 1)], 'Smoke', '100.00'],
    ['an empty list', [], 'Fire', '0.00'],
    ['no item of the class', [item('Smoke', 0.7)], 'Fire', '0.00'],
    ['a class name compared exactly', [item('fire', 0.7)], 'Fire', '0.00'],
    ['confidence 0', [item('Fire', 0)], 'Fire', '0.00'],
    ['a negative confidence, below the start of 0', [item('Fire', -0.5)], 'Fire', '0.00'],
    ['a confidence that is no number', [item('Fire', 'high'), item('Fire', 0.25)], 'Fire', '25.00'],
    ['items without a class', [{}, null, item('Fire', 0.5)], 'Fire', '50.00'],
    ['no list at all', undefined, 'Fire', '0.00'],
  ])('%s', (_, items, className, percent) => {
    expect(getDetectionPercent(items, className)).toBe(percent)
  })
})

describe('detection data of a record', () => {
  it.each([
    [{ dtct: { items: [item('Fire', 0.5)] } }, true, 1],
    [{ dtct: { items: [] } }, true, 0],
    [{ dtct: null }, false, 0],
    [{}, false, 0],
    [undefined, false, 0],
  ])('%j: detection %s with %i items', (record, detected, count) => {
    expect(hasDetection(record)).toBe(detected)
    expect(detectionItems(record)).toHaveLength(count)
  })
})
