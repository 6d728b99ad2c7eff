import { describe, expect, it } from 'vitest'
import { queueQuery, statusOf } from './queueRows'

describe('queue', () => {
  it('asks the whole day, its last second included', () => {
    expect(queueQuery('2026-12-16', '0', '张')).toEqual({
      status: '0',
      condition: '张',
      startTime: '2026-12-16 00:00:00',
      endTime: '2026-12-16 23:59:59',
    })
  })
  it('labels numeric and text statuses alike', () => {
    expect(statusOf(3)?.label).toBe('已退号')
    expect(statusOf('1')?.color).toBe('#529b2e')
    expect(statusOf(undefined)).toBeUndefined()
  })
})
