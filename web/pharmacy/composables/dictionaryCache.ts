// The general-dictionary lists of the drug record editor, kept for the window's session under
// "pharmacyDataOptions" so that later openings ask nothing.
//
// The copy is written only when every one of the twelve lists answered 200, and a stored copy that lacks
// any list is not used: a copy written with a list missing would leave that select empty for the rest of
// the session, with nothing to make the editor ask again.
import { dictItems } from '@/shell/api/dictCache'
import type { DictItem } from '@/shell/api/dict'
import { getSessionItem, SessionKey, setSessionItem } from '@/shell/session'
import { answered } from '@/shell/utils/feedback'
import type { ApiEnvelope } from '@/shell/types'

export const CACHED_DICT_CODES = [
  'TYLB',
  'KJYWLB',
  'OTCYP',
  'YHFS',
  'CCTJ',
  'TJ',
  'PC',
  'LIST_TYPE',
  'DW',
  'ZYGNL',
  'CDS',
  'HLDW',
] as const

export type CachedDictCode = (typeof CACHED_DICT_CODES)[number]
export type PharmacyDataOptions = Record<`${CachedDictCode}List`, DictItem[]>

const listKey = (code: CachedDictCode) => `${code}List` as const

/** The stored copy when it holds all twelve lists; null otherwise. */
export function readStoredDictionaries(): PharmacyDataOptions | null {
  const stored = getSessionItem<Record<string, unknown>>(SessionKey.pharmacyDataOptions)
  if (!stored || typeof stored !== 'object') return null
  const complete = CACHED_DICT_CODES.every((code) => Array.isArray(stored[listKey(code)]))
  return complete ? (stored as PharmacyDataOptions) : null
}

/**
 * The twelve lists: the stored copy when usable, else asked in table order. Each failed answer shows
 * its message and leaves its list out; the copy is stored only when all twelve arrived.
 */
export async function loadCachedDictionaries(): Promise<Partial<PharmacyDataOptions>> {
  const stored = readStoredDictionaries()
  if (stored) return stored
  const answers = await Promise.all(
    CACHED_DICT_CODES.map((code) =>
      dictItems(code).catch((): ApiEnvelope<DictItem[]> | undefined => undefined),
    ),
  )
  const lists: Partial<PharmacyDataOptions> = {}
  let complete = true
  answers.forEach((res, i) => {
    const code = CACHED_DICT_CODES[i]
    if (res && answered(res)) {
      lists[listKey(code)] = Array.isArray(res.result) ? res.result : []
    } else {
      complete = false
    }
  })
  if (complete) setSessionItem(SessionKey.pharmacyDataOptions, lists)
  return lists
}
