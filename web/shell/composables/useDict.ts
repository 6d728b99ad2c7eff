// One shared option list per dictionary code for the whole page, filled from the dictionary cache:
// every screen asking for a code gets the same list. A list whose load failed stays empty until
// the next ask for its code, which tries again.
import { shallowRef, type ShallowRef } from 'vue'
import type { DictItem } from '@/shell/api/dict'
import { dictItems, medicalDictItems } from '@/shell/api/dictCache'
import { succeeded } from '@/shell/utils/feedback'

export interface DictOption {
  value: string
  label: string
}

const lists = new Map<string, { list: ShallowRef<DictOption[]>; filled: boolean }>()

async function fill(
  entry: { list: ShallowRef<DictOption[]>; filled: boolean },
  code: string,
  medical: boolean,
) {
  try {
    const res = await (medical ? medicalDictItems(code) : dictItems(code))
    if (!succeeded(res) || !Array.isArray(res.result)) return
    entry.list.value = res.result.map((item: DictItem) => ({
      value: String(item.value),
      label: String(item.text),
    }))
    entry.filled = true
  } catch {
    // The list stays empty; the next ask for the code tries again.
  }
}

export function useDict() {
  /** The shared list of a code: from the general dictionary, or the insurance one when medical. */
  function loadDict(code: string, medical = false): ShallowRef<DictOption[]> {
    const key = `${medical ? 'medical' : 'dict'}:${code}`
    let entry = lists.get(key)
    if (!entry) {
      entry = { list: shallowRef<DictOption[]>([]), filled: false }
      lists.set(key, entry)
    }
    if (!entry.filled) void fill(entry, code, medical)
    return entry.list
  }
  return { loadDict }
}
