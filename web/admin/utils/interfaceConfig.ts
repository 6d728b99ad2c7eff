// Rules of the interface configuration dialog: the switch address of a 内网 traceability link,
// the check answer, the review and authorisation tags, and the insurance form it sends.
import { toText } from '@/shell/utils/format'
import type { MerchantStore } from '@/admin/types'
import type { Id } from '@/shell/types'

/** The example base address shown in the switch address placeholder and messages. */
export const SWITCH_EXAMPLE = 'http://192.168.1.10:8080'

/**
 * What is wrong with a switch's base address, or null when it is good: "http://" or "https://"
 * (any case), then an address that parses as a URL with a host and a port. URL parsing drops a
 * port equal to the scheme's default, so an explicit ":80" after "http://" or ":443" after
 * "https://" counts as missing; an address that does not parse (no host, a port out of range,
 * blanks in the host) gets the format message.
 */
export function validateSwitchIp(raw: string): string | null {
  const text = raw.trim()
  const scheme = /^https?:\/\//i.exec(text)
  if (!scheme) return '交换机地址需以 http:// 或 https:// 开头'
  const malformed = `交换机地址格式不正确，形如 ${SWITCH_EXAMPLE}`
  const authority = text.slice(scheme[0].length).split(/[/?#]/)[0] ?? ''
  // Credentials have no place in a forwarding address.
  if (authority.includes('@')) return malformed
  let url: URL
  try {
    url = new URL(text)
  } catch {
    return malformed
  }
  if (!url.hostname || !url.port) return `交换机地址需包含主机与端口，形如 ${SWITCH_EXAMPLE}`
  return null
}

/** Whether a check answer's success flag says yes: true, 1, "1" or "true". */
export function isCheckSuccess(value: unknown): boolean {
  return value === true || value === 1 || value === '1' || value === 'true'
}

export type TagType = 'success' | 'warning' | 'danger' | 'info'
export interface StatusTag {
  text: string
  type: TagType
}

/** The review state of a link ("0", "1", "2"; anything else reads as not submitted). */
export function auditTag(status: string | undefined): StatusTag {
  if (status === '0') return { text: '审核中', type: 'warning' }
  if (status === '1') return { text: '审核通过', type: 'success' }
  if (status === '2') return { text: '审核驳回', type: 'danger' }
  return { text: '未提交', type: 'info' }
}

/** The platform's authorisation of an approved link. */
export function authTag(status: string | undefined): StatusTag {
  if (status === '0') return { text: '未授权', type: 'info' }
  if (status === '1') return { text: '已授权', type: 'success' }
  if (status === '2') return { text: '授权失效', type: 'danger' }
  return { text: '未知', type: 'info' }
}

/** A status as the dialog compares it: a number becomes its text, absent stays absent. */
export function statusText(value: unknown): string | undefined {
  if (value === undefined || value === null) return undefined
  return String(value)
}

/** The insurance fields the dialog edits, and the institution they belong to. */
export type MedicalForm = {
  id: Id
  mechanismName: string
  regionalNumber: string
  mechanismNumber: string
  medicalType: string
  medinsType: string
  medical: string
  medicalIp: string
  localClearingHouseCode: string
}

/**
 * The form built from the institution record. Only these fields are sent back: the record's
 * payment and invoice settings are the server's, and a form carrying them (as blanks, once the
 * server stops answering its secrets) would overwrite them.
 */
export function medicalFormOf(store: MerchantStore): MedicalForm {
  return {
    id: store.id,
    mechanismName: toText(store.mechanismName),
    regionalNumber: toText(store.regionalNumber),
    mechanismNumber: toText(store.mechanismNumber),
    medicalType: toText(store.medicalType),
    medinsType: toText(store.medinsType),
    medical: toText(store.medical),
    medicalIp: toText(store.medicalIp),
    localClearingHouseCode: toText(store.localClearingHouseCode),
  }
}
