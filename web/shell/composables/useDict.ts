// One shared option list per dictionary code for the whole page, filled from the dictionary cache:
// every screen asking for a code gets the same list. A list whose load failed stays empty until
// the next ask for its code, which tries again.
import { toText } from '@/shell/utils/format'
import { shallowRef, type ShallowRef } from 'vue'
import type { DictItem } from '@/shell/api/dict'
import { dictItems, medicalDictItems } from '@/shell/api/dictCache'
import { succeeded } from '@/shell/utils/feedback'

export interface DictOption {
  value: string
  label: string
}

const present = (v: unknown) => v !== null && v !== undefined && String(v).trim() !== ''
const firstPresent = (...values: unknown[]) => values.find(present)

/**
 * An item as an option: value, else id, else dictId; text, else dictName. Items kept by older
 * dictionary editors carry only id and dictName; an item without any label is no choice.
 */
export function toOption(item: Record<string, unknown>): DictOption {
  const value = firstPresent(item.value, item.id, item.dictId)
  const label = firstPresent(item.text, item.dictName)
  return { value: toText(value), label: toText(label) }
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
    entry.list.value = res.result
      .map((item: DictItem) => toOption(item as unknown as Record<string, unknown>))
      .filter((o: DictOption) => o.label !== '')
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
