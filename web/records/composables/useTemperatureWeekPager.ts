// The week pager of the temperature sheet: seven days a page, from the admission day to today.
import { computed, ref, toValue, watch, type MaybeRefOrGetter } from 'vue'
import { formatLocalDate } from '@/shell/utils/format'
import { addDays, dayNumber, dayOf } from '@/records/utils/sheetDays'

const later = (a: string, b: string) => (dayNumber(a) >= dayNumber(b) ? a : b)
const earlier = (a: string, b: string) => (dayNumber(a) <= dayNumber(b) ? a : b)
/** The last day the range picker offers: the admission day + 119. */
const PICKER_DAYS = 119

export function useTemperatureWeekPager(
  admissionDate: MaybeRefOrGetter<unknown>,
  today: () => string = () => formatLocalDate(),
) {
  const admission = computed(() => dayOf(toValue(admissionDate)))
  const firstDay = ref('')
  const lastDay = ref('')

  function start() {
    const now = today()
    lastDay.value = now
    firstDay.value = admission.value ? later(addDays(now, -6), admission.value) : addDays(now, -6)
  }
  watch(admission, start, { immediate: true })

  const span = (from: string, to: string) => dayNumber(to) - dayNumber(from) + 1
  // The page of the shown week counts from its last day, so the week ending today is the last page.
  const page = computed(() =>
    admission.value ? Math.max(1, Math.ceil(span(admission.value, lastDay.value) / 7)) : 1,
  )
  const pages = computed(() =>
    admission.value ? Math.max(1, Math.ceil(span(admission.value, today()) / 7)) : 1,
  )
  const pageLabel = computed(() => `第 ${page.value} / ${pages.value} 周`)

  const prevDisabled = computed(
    () => !admission.value || dayNumber(firstDay.value) <= dayNumber(admission.value),
  )
  const nextDisabled = computed(() => dayNumber(lastDay.value) >= dayNumber(today()))

  function prevWeek() {
    if (prevDisabled.value) return
    firstDay.value = later(addDays(firstDay.value, -7), admission.value)
    lastDay.value = addDays(firstDay.value, 6)
  }

  function nextWeek() {
    if (nextDisabled.value) return
    lastDay.value = earlier(addDays(lastDay.value, 7), today())
    firstDay.value = admission.value
      ? later(addDays(lastDay.value, -6), admission.value)
      : addDays(lastDay.value, -6)
    if (span(firstDay.value, lastDay.value) < 7) lastDay.value = addDays(firstDay.value, 6)
  }

  const pickerEnabled = computed(() => Boolean(admission.value))
  /** Days the range picker refuses: before the admission day or after its 119th day after. */
  function disabledDate(date: Date): boolean {
    if (!admission.value) return true
    const day = dayNumber(formatLocalDate(date))
    const from = dayNumber(admission.value)
    return day < from || day > from + PICKER_DAYS
  }

  /** A picked start day alone gives it and the 6 days after; a longer range keeps its first 7 days. */
  function pickRange(from: string, to?: string) {
    const first = dayOf(from)
    if (!first) return
    const last = dayOf(to)
    firstDay.value = first
    lastDay.value = !last || span(first, last) > 7 ? addDays(first, 6) : last
  }

  return {
    firstDay,
    lastDay,
    page,
    pages,
    pageLabel,
    prevDisabled,
    nextDisabled,
    prevWeek,
    nextWeek,
    pickerEnabled,
    disabledDate,
    pickRange,
    reset: start,
  }
}
