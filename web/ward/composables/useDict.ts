// One shared option list per dictionary code for the whole page: the first request for a code
// creates the list and fills it once; every later request gets the same list and sends nothing.
import { shallowRef, type ShallowRef } from 'vue'
import { getDictItems, getMedicalDictItems, type DictItem } from '@/shell/api/dict'
import { SUCCESS_CODE } from '@/ward/constants/codes'

export interface DictOption {
  value: string
  label: string
}

const lists = new Map<string, ShallowRef<DictOption[]>>()

async function fill(list: ShallowRef<DictOption[]>, code: string, medical: boolean) {
  try {
    const res = await (medical ? getMedicalDictItems(code) : getDictItems(code))
    if (res?.code !== SUCCESS_CODE || !Array.isArray(res.result)) return
    list.value = res.result.map((item: DictItem) => ({ value: String(item.value), label: String(item.text) }))
  } catch {
    // A failed dictionary leaves its list empty for the rest of the page; it is not asked again.
  }
}

export function useDict() {
  /** The shared list of a code: from the general dictionary, or the insurance one when medical. */
  function loadDict(code: string, medical = false): ShallowRef<DictOption[]> {
    let list = lists.get(code)
    if (!list) {
      list = shallowRef<DictOption[]>([])
      lists.set(code, list)
      void fill(list, code, medical)
    }
    return list
  }
  return { loadDict }
}
