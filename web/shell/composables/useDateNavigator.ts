// The day a ward list or an execution view shows, moved a day at a time within optional bounds
// around today, and named 今天, 昨天 ... when it is near.
import { computed, toValue, type MaybeRefOrGetter } from 'vue'
import moment from 'moment'

export const DAY_FORMAT = 'YYYY-MM-DD'

/** Names of the days near today, by their distance in days. */
export const DAY_LABELS: Readonly<Record<number, string>> = {
  0: '今天',
  [-1]: '昨天',
  [-2]: '前天',
  1: '明天',
  2: '后天',
}

export interface DateNavigatorBounds {
  /** days from today to the lowest day (negative for past days); none: no lower bound */
  minOffset?: number | null
  /** days from today to the highest day; none: no upper bound */
  maxOffset?: number | null
}

const isOffset = (n: number | null | undefined): n is number => typeof n === 'number' && Number.isFinite(n)

export function useDateNavigator(
  day: MaybeRefOrGetter<string>,
  bounds: MaybeRefOrGetter<DateNavigatorBounds> = {},
  change: (day: string) => void = () => undefined,
) {
  const today = computed(() => moment().format(DAY_FORMAT))
  const shifted = (offset: number) => moment(today.value, DAY_FORMAT).add(offset, 'day').format(DAY_FORMAT)
  const minDate = computed(() => {
    const { minOffset } = toValue(bounds)
    return isOffset(minOffset) ? shifted(minOffset) : null
  })
  const maxDate = computed(() => {
    const { maxOffset } = toValue(bounds)
    return isOffset(maxOffset) ? shifted(maxOffset) : null
  })
  // Days in "YYYY-MM-DD" compare as texts.
  const chosen = computed(() => {
    const m = moment(toValue(day), DAY_FORMAT, true)
    return m.isValid() ? m.format(DAY_FORMAT) : today.value
  })
  const offset = computed(() =>
    moment(chosen.value, DAY_FORMAT).diff(moment(today.value, DAY_FORMAT), 'days'),
  )
  const label = computed(() => DAY_LABELS[offset.value] ?? chosen.value)
  const isToday = computed(() => offset.value === 0)
  const canPrev = computed(() => minDate.value === null || chosen.value > minDate.value)
  const canNext = computed(() => maxDate.value === null || chosen.value < maxDate.value)

  /** Moves by n days; a move past a bound does nothing. */
  function shift(n: number) {
    if ((n < 0 && !canPrev.value) || (n > 0 && !canNext.value)) return
    const next = moment(chosen.value, DAY_FORMAT).add(n, 'day').format(DAY_FORMAT)
    if (minDate.value !== null && next < minDate.value) return
    if (maxDate.value !== null && next > maxDate.value) return
    change(next)
  }

  const goToday = () => change(today.value)

  return { today, minDate, maxDate, label, isToday, canPrev, canNext, shift, goToday }
}
