import { describe, expect, it } from 'vitest'
import { screenKindOf } from './useScreenKind'

describe('screenKindOf', () => {
  it.each([
    [320, 'mobile'],
    [575, 'mobile'],
    [576, 'tablet'],
    [1199, 'tablet'],
    [1200, 'desktop'],
    [1920, 'desktop'],
  ])('a window %i px wide gets the %s layout', (width, kind) => {
    expect(screenKindOf(width)).toBe(kind)
  })
})
