import { onBeforeUnmount, ref, shallowRef } from 'vue'
import { getPatientList } from '@/front-desk/api/patient'
import type { PatientArchive } from '@/front-desk/types'
import { answered, succeeded, toast } from '@/shell/utils/feedback'

/**
 * The drop-down of archives matching a patient field's text: every patient when the field takes the
 * focus, the matches 300 ms after typing stops, closed 200 ms after the field loses the focus (so a
 * click in the menu lands first). Only the last search's answer fills the rows. `loud` shows a failed
 * search; without it a failure only empties the menu.
 */
export function usePatientLookup(disabled: () => boolean, loud = false) {
  const open = ref(false)
  const loading = ref(false)
  const rows = shallowRef<PatientArchive[]>([])
  let typing: ReturnType<typeof setTimeout> | undefined
  let leaving: ReturnType<typeof setTimeout> | undefined
  let asked = 0

  async function search(condition: string) {
    const mine = ++asked
    loading.value = true
    try {
      const res = await getPatientList({ condition })
      if (mine !== asked) return
      const ok = loud ? answered(res, '查询失败') : succeeded(res)
      rows.value = ok && Array.isArray(res.result) ? res.result : []
    } catch {
      if (mine !== asked) return
      rows.value = []
      if (loud) toast.error('请求失败，请稍后重试')
    } finally {
      if (mine === asked) loading.value = false
    }
  }

  function onFocus() {
    if (disabled()) return
    clearTimeout(leaving)
    open.value = true
    void search('')
  }
  function onInput(value: string) {
    clearTimeout(typing)
    typing = setTimeout(() => void search(value.trim()), 300)
  }
  function onBlur() {
    leaving = setTimeout(() => (open.value = false), 200)
  }
  /** A patient was chosen: the menu closes now. */
  function chosen() {
    clearTimeout(leaving)
    open.value = false
  }

  onBeforeUnmount(() => {
    clearTimeout(typing)
    clearTimeout(leaving)
  })
  return { open, loading, rows, onFocus, onInput, onBlur, chosen }
}
