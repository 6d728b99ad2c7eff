import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { mount } from '@vue/test-utils'
import DateNavigator from './DateNavigator.vue'
import { useDateNavigator } from '@/shell/composables/useDateNavigator'

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['Date'] })
  vi.setSystemTime(new Date('2026-12-15T10:00:00'))
})
afterEach(() => vi.useRealTimers())

const buttons = (w: ReturnType<typeof mount>) => ({
  prev: w.find('.date-navigator__prev'),
  today: w.find('.date-navigator__today'),
  next: w.find('.date-navigator__next'),
})

describe('DateNavigator', () => {
  it('on the day after tomorrow shows 后天 with next disabled; three days ahead shows the day', async () => {
    const w = mount(DateNavigator, { props: { modelValue: '2026-12-17' } })
    let b = buttons(w)
    expect(b.today.text()).toBe('后天')
    expect(b.today.classes()).toContain('el-button--warning')
    expect(b.next.attributes('disabled')).toBeDefined()
    expect(b.prev.attributes('disabled')).toBeUndefined()
    await w.setProps({ modelValue: '2026-12-18' })
    b = buttons(w)
    expect(b.today.text()).toBe('2026-12-18')
    await b.today.trigger('click')
    expect(w.emitted('update:modelValue')).toEqual([['2026-12-15']])
    expect(w.emitted('change')).toEqual([['2026-12-15']])
  })

  it('moves a day at a time inside the bounds and names the days near today', () => {
    const changes: string[] = []
    let day = '2026-12-14'
    const nav = useDateNavigator(
      () => day,
      { minOffset: -1, maxOffset: 1 },
      (d) => changes.push(d),
    )
    expect(nav.label.value).toBe('昨天')
    expect(nav.canPrev.value).toBe(false)
    nav.shift(-1)
    nav.shift(2)
    nav.shift(1)
    expect(changes).toEqual(['2026-12-16', '2026-12-15'])
    day = '2026-12-13'
    const open = useDateNavigator(() => day)
    expect([open.label.value, open.canPrev.value, open.canNext.value]).toEqual(['前天', true, true])
  })
})
