import { toText } from '@/shell/utils/format'
import { ref, toValue, watch, type MaybeRefOrGetter, type Ref } from 'vue'
import { answered } from '@/shell/utils/feedback'
import type { ApiEnvelope } from '@/shell/types'

/**
 * The record a description dialog shows: asked for each time the dialog opens (nothing is asked
 * while `fetch` has no code to ask with, it answers undefined then), emptied when it closes. An
 * answer that arrives after the dialog closed or reopened is dropped.
 */
export function useDescription<T extends object>(
  visible: MaybeRefOrGetter<boolean>,
  fetch: () => Promise<ApiEnvelope<unknown>> | undefined,
) {
  const info = ref({}) as Ref<Partial<T>>
  const loading = ref(false)
  let asked = 0
  watch(
    () => toValue(visible),
    async (shown) => {
      const mine = ++asked
      info.value = {}
      loading.value = false
      if (!shown) return
      const pending = fetch()
      if (!pending) return
      loading.value = true
      let res: ApiEnvelope<unknown> | undefined
      try {
        res = await pending
      } catch {
        res = undefined
      }
      if (mine !== asked) return
      loading.value = false
      if (!answered(res)) return
      const result = res.result
      info.value = result && typeof result === 'object' ? (result as Partial<T>) : {}
    },
    { immediate: true },
  )
  return { info, loading }
}

/** A shown value, "--" when it is empty. */
export const orDash = (value: unknown) => toText(value) || '--'
