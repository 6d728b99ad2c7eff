// The settlement scene of an institution, from the first of its codes that maps.
import { getSessionItem, SessionKey } from '@/shell/session'
import { SettleScene } from '@/insurance/registerMapping/types'

export type SceneSource = 'MERCHANT_TYPE' | 'FIXMEDINS_TYPE' | 'SETTLE_TYPE'

export interface SceneDecision {
  scene: SettleScene
  source: SceneSource | 'DEFAULT'
  matched: boolean
  warnings: string[]
}

export interface SceneInput {
  merchantType?: unknown
  medicalType?: unknown
  settleType?: unknown
}

const SOURCES: { source: SceneSource; field: keyof SceneInput; map: Record<string, SettleScene> }[] = [
  {
    source: 'MERCHANT_TYPE',
    field: 'merchantType',
    map: { '1': 'CLINIC', '2': 'PHARMACY', '3': 'HOSPITAL' },
  },
  { source: 'FIXMEDINS_TYPE', field: 'medicalType', map: { '1': 'CLINIC', '2': 'PHARMACY' } },
  { source: 'SETTLE_TYPE', field: 'settleType', map: { '1': 'PHARMACY', '2': 'CLINIC' } },
]

export function resolveSettleScene(input: SceneInput): SceneDecision {
  const warnings: string[] = []
  for (const { source, field, map } of SOURCES) {
    const raw = input[field]
    if (raw === undefined || raw === null) continue
    const value = String(raw).trim()
    if (value === '') continue
    if (Object.prototype.hasOwnProperty.call(map, value)) {
      return { scene: map[value], source, matched: true, warnings }
    }
    warnings.push(`[SettleScene] ${source} 字典值 "${value}" 未配置映射，已跳过`)
  }
  warnings.push(`[SettleScene] 机构配置无法判定场景，回退默认值 ${SettleScene.CLINIC}`)
  return { scene: SettleScene.CLINIC, source: 'DEFAULT', matched: false, warnings }
}

export function withScene<T extends object>(context: T, scene: SettleScene): T & { scene: SettleScene } {
  return { ...context, scene }
}

const isPlainObject = (v: unknown): v is Record<string, unknown> =>
  v !== null && typeof v === 'object' && !Array.isArray(v)

const firstValue = (records: Record<string, unknown>[], fields: string[]): unknown => {
  for (const record of records) {
    for (const f of fields) {
      const v = record[f]
      if ((typeof v === 'string' && v.trim() !== '') || (typeof v === 'number' && Number.isFinite(v)))
        return v
    }
  }
  return undefined
}

const warned = new Set<string>()

/** The current institution's scene; each warning reaches the console once per page. */
export function getSettleScene(): SettleScene {
  const store = getSessionItem(SessionKey.MERCHANT_SHOPS)
  const user = getSessionItem(SessionKey.USER_INFO)
  const userObj = isPlainObject(user) ? user : {}
  const records = [
    isPlainObject(store) ? store : {},
    isPlainObject(userObj.userInfo) ? userObj.userInfo : {},
    userObj,
    Array.isArray(userObj.storeList) && isPlainObject(userObj.storeList[0]) ? userObj.storeList[0] : {},
  ]
  const decision = resolveSettleScene({
    merchantType: firstValue(records, ['organizationType', 'merchantType']),
    medicalType: firstValue(records, ['medicalType', 'hiType', 'fixmedinsType', 'insuranceType']),
    settleType: firstValue(records, ['settleType']),
  })
  for (const w of decision.warnings) {
    if (warned.has(w)) continue
    warned.add(w)
    console.warn(w)
  }
  return decision.scene
}
