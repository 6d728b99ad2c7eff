// The selection rules of the acupoint and body-part pickers and of the phrase input.
import type { AcupointChoice, DictTreeNode, PartChoice } from '@/outpatient/types'

/** The selection with the node's acupoint removed when its name is picked, else added. */
export function toggleAcupoint(selection: AcupointChoice[], node: DictTreeNode): AcupointChoice[] {
  if (selection.some((a) => a.name === node.dictName))
    return selection.filter((a) => a.name !== node.dictName)
  return [...selection, { name: node.dictName, num: node.num, position: node.value }]
}

/** The selection with the node's body part removed when picked, else added with num = its value. */
export function togglePart(selection: PartChoice[], node: DictTreeNode): PartChoice[] {
  if (selection.some((p) => p.name === node.dictName))
    return selection.filter((p) => p.name !== node.dictName)
  return [...selection, { name: node.dictName, num: node.value ?? 1 }]
}

/**
 * What an examination line takes from its parts: the names joined by "，" and the count, the sum
 * of their nums (a part without a usable num counts once); no parts count 1.
 */
export function partsOfLine(parts: PartChoice[]): { parts: string; partList: PartChoice[]; count: number } {
  if (parts.length === 0) return { parts: '', partList: [], count: 1 }
  const count = parts.reduce((n, p) => {
    const num = Number(p.num)
    return n + (Number.isInteger(num) && num > 0 ? num : 1)
  }, 0)
  return { parts: parts.map((p) => p.name).join('，'), partList: parts.map((p) => ({ ...p })), count }
}

/** What the phrase input reports of a chip click, a clear or the text left as typed. */
export interface PhrasePayload {
  dictName?: string
  dictId?: number | string
  action?: 'add' | 'remove' | 'clear'
}

/** The phrases a text holds: split at "，", "," or "、", trimmed, empty pieces dropped. */
export function splitPhrases(text: string | null | undefined): string[] {
  return (text ?? '')
    .split(/[，,、]/)
    .map((s) => s.trim())
    .filter(Boolean)
}

export const joinPhrases = (names: string[]): string => names.join('，')

/** The text after a phrase chip was clicked, and whether the phrase was added or removed. */
export function togglePhrase(
  text: string | null | undefined,
  name: string,
): { text: string; action: 'add' | 'remove' } {
  const names = splitPhrases(text)
  if (names.includes(name)) return { text: joinPhrases(names.filter((n) => n !== name)), action: 'remove' }
  return { text: joinPhrases([...names, name]), action: 'add' }
}
