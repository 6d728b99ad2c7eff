import { computed, onMounted, ref, shallowRef, watch } from 'vue'
import 'element-plus/es/components/message/style/css'
import type { DictItem } from '@/shell/api/dict'
import type { ApiEnvelope } from '@/shell/types'
import { answered } from '@/shell/utils/feedback'

export interface DictSelectProps {
  modelValue: string | number | (string | number)[] | null | undefined
  multiple?: boolean
  dictCode?: string
  dataSource?: DictItem[]
  clearable?: boolean
  placeholder?: string
  showValue?: boolean
  readonly?: boolean
  disabled?: boolean
}

/** Dictionary values compare loosely: the text "1" is the number 1. */
// eslint-disable-next-line eqeqeq -- the loose comparison is the point
const looseEqual = (a: unknown, b: unknown) => a == b

/** 0 counts as empty, like a missing value. */
const isEmpty = (v: unknown) => v === undefined || v === null || v === '' || v === 0

/**
 * The shared logic of the two dictionary selects: the list comes through the page's dictionary
 * cache on mount, and each change to a non-empty value looks the item up again and confirms it.
 */
export function useDictSelect(
  props: DictSelectProps,
  load: (code: string) => Promise<ApiEnvelope<DictItem[]>>,
  on: { confirm: (item: DictItem | undefined) => void; loaded?: (items: DictItem[]) => void },
) {
  const list = shallowRef<DictItem[]>([])
  const selected = ref<DictItem | undefined>()

  const lookUp = () => {
    selected.value = isEmpty(props.modelValue)
      ? undefined
      : list.value.find((item) => looseEqual(item.value, props.modelValue))
    return selected.value
  }

  const confirmCurrent = () => {
    if (isEmpty(props.modelValue)) {
      selected.value = undefined
      return
    }
    const item = lookUp()
    if (!props.readonly) on.confirm(item)
  }

  onMounted(async () => {
    if (props.dataSource && props.dataSource.length > 0) {
      list.value = props.dataSource
    } else if (props.dictCode) {
      try {
        const res = await load(props.dictCode)
        if (answered(res)) list.value = Array.isArray(res.result) ? res.result : []
      } catch {
        // The client has already said what there is to say (gateway failure); the list stays empty.
      }
    }
    on.loaded?.(list.value)
    lookUp()
  })

  watch(
    () => props.modelValue,
    () => confirmCurrent(),
  )
  watch(
    () => props.dataSource,
    (source) => {
      if (source && source.length > 0) {
        list.value = source
        lookUp()
      }
    },
  )

  const optionLabel = (item: DictItem) => (props.showValue ? `${item.value}. ${item.text}` : item.text)

  // What a read-only select shows in place of the widget.
  const readonlyText = computed(() =>
    selected.value
      ? props.showValue
        ? `${selected.value.value}.${selected.value.text}`
        : selected.value.text
      : '',
  )
  return { list, selected, optionLabel, readonlyText }
}
