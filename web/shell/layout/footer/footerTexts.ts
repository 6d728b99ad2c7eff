// What the footer shows, derived from the login, the institution and the assistant's state.
import { resolveSettleScene } from '@/insurance/registerMapping/scene'
import type { ChsAssistantState } from '@/shell/layout/composables/useChsAssistantStatus'
import type { LoginUser, MerchantStore } from '@/shell/types'

export interface FooterUser {
  departments: string[]
  job: string
  name: string
  title: string
  code: string
}

const present = (v: unknown) =>
  v !== undefined && v !== null && v !== '' && !(Array.isArray(v) && v.length === 0)
const first = (...values: unknown[]) => values.find(present)

export function footerUser(user: Partial<LoginUser> | null | undefined): FooterUser {
  const u = user ?? {}
  const info = (u.userInfo ?? {}) as Record<string, unknown>
  const rec = u as Record<string, unknown>
  const dept = first(
    rec.departmentName,
    rec.deptName,
    info.departmentName,
    info.deptName,
    info.merchantDeptName,
  )
  const departments = Array.isArray(dept)
    ? (dept as unknown[]).map(String)
    : present(dept)
      ? String(dept)
          .split(/[,，、]/)
          .map((s) => s.trim())
          .filter(Boolean)
      : []
  return {
    departments,
    job: String(first(rec.jobName, rec.postName, info.jobName, info.postName) ?? ''),
    name: String(first(u.nickName, u.realName, u.userName) ?? '-'),
    title: String(first(rec.jobTitle, info.jobTitle) ?? ''),
    code: String(first(info.chsCode, rec.userCode) ?? ''),
  }
}

export interface Edition {
  label: string
  color: string
}

const EDITIONS: Record<string, Edition> = {
  HOSPITAL: { label: '医院版', color: '#409eff' },
  PHARMACY: { label: '药店版', color: '#67c23a' },
  CLINIC: { label: '诊所版', color: '#e6a23c' },
}

/** Only a scene decided from the institution's own codes gets a label. */
export function editionOf(store: Partial<MerchantStore> | null | undefined): Edition | null {
  if (!store) return null
  const d = resolveSettleScene({
    merchantType: present(store.merchantType) ? store.merchantType : store.organizationType,
    medicalType: store.medicalType,
    settleType: store.settleType,
  })
  return d.matched ? EDITIONS[d.scene] : null
}

export interface AssistantTexts {
  text: string
  tip: string
  color: string
  pulsing: boolean
}

export function assistantTexts(state: ChsAssistantState): AssistantTexts {
  if (state.status === 'checking') {
    return { text: '医保结算助手检测中', tip: '正在检测医保结算助手连通性…', color: '#e6a23c', pulsing: true }
  }
  if (state.status === 'connected') {
    return { text: '医保结算助手已连接', tip: `已连接：${state.url}`, color: '#67c23a', pulsing: false }
  }
  return {
    text: '医保结算助手未连接',
    tip: `无法连接 ${state.url}；请确认本机医保结算助手已启动（点击重试）`,
    color: '#f56c6c',
    pulsing: false,
  }
}
