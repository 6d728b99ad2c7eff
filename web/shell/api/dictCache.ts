// The one dictionary cache of the page. Every screen asks its dictionaries through here: the
// first ask for a code sends the request, and every later ask (also one made while that request is
// still out) gets the same answer. Only a 200 answer is kept; a refused or failed load is dropped
// at once, so the next ask tries again.
import { getDictItems, getMedicalDictItems, type DictItem } from '@/shell/api/dict'
import type { ApiEnvelope } from '@/shell/types'
import { succeeded } from '@/shell/utils/feedback'

type DictAnswer = Promise<ApiEnvelope<DictItem[]>>

const answers = new Map<string, DictAnswer>()

function cached(key: string, load: () => DictAnswer): DictAnswer {
  const known = answers.get(key)
  if (known) return known
  const answer = load()
  answers.set(key, answer)
  answer.then(
    (res) => {
      if (!succeeded(res) && answers.get(key) === answer) answers.delete(key)
    },
    () => {
      if (answers.get(key) === answer) answers.delete(key)
    },
  )
  return answer
}

/** The general dictionary's entries of `code` (DW, ZC, PAYMENT_TYPE, ...), asked once per page. */
export const dictItems = (code: string): DictAnswer => cached(`dict:${code}`, () => getDictItems(code))

/** The insurance dictionary's entries of `code` (INSUTYPE, MED_TYPE, GEND, ...), asked once per page. */
export const medicalDictItems = (code: string): DictAnswer =>
  cached(`medical:${code}`, () => getMedicalDictItems(code))

/** Forgets every kept answer: for tests, which each start as a fresh page. */
export function clearDictCache(): void {
  answers.clear()
}
