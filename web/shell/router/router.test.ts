import { beforeEach, describe, expect, it } from 'vitest'
import { createMemoryHistory, createRouter, type RouteRecordRaw } from 'vue-router'
import { guard, routes, RouteSource } from '@/shell/router'

const flatten = (list: RouteRecordRaw[], parent = ''): { full: string; record: RouteRecordRaw }[] =>
  list.flatMap((r) => {
    const full =
      r.path.startsWith('/') || (r.path === '' && parent)
        ? r.path || parent
        : `${parent.replace(/\/$/, '')}/${r.path}`
    return [{ full, record: r }, ...flatten(r.children ?? [], full)]
  })

// The guard and the redirects are under test, not the pages: a stub keeps navigation from loading them.
const Stub = { render: () => null }
const stubbed = (list: RouteRecordRaw[]): RouteRecordRaw[] =>
  list.map(
    (r) =>
      ({
        ...r,
        ...(r.component ? { component: Stub } : {}),
        children: stubbed(r.children ?? []),
      }) as RouteRecordRaw,
  )

function makeRouter() {
  const r = createRouter({ history: createMemoryHistory(), routes: stubbed(routes) })
  r.beforeEach(guard)
  return r
}

beforeEach(() => sessionStorage.clear())

// Menus navigate by these paths and names: [full path, name, redirect, meta.source].
const KNOWN: [string, string, string?, string?][] = [
  ['/login', 'login'],
  ['/', 'home', '/home'],
  ['/home', 'Home'],
  ['/user', 'User', '/user/info'],
  ['/user/info', 'UserInfo'],
  ['/user/setting', 'UserSetting'],
  // Every address no other route claims: a page inside the layout.
  ['/:pathMatch(.*)*', 'Missing'],
  ['/:pathMatch(.*)*', 'NotFound'],
  ['/sys-m', 'systemManagement', '/sys-m/organization'],
  ['/sys-m/roles', 'roles'],
  ['/sys-m/organization', 'organization'],
  ['/sys-m/merchant-info', 'merchantInfo'],
  ['/sys-m/institution', 'institution', '/sys-m/institution/institution-m'],
  ['/sys-m/institution/institution-m', 'institutionM'],
  ['/sys-m/institution/dept', 'department'],
  ['/sys-m/institution/staff', 'staff'],
  ['/sys-m/supplier', 'supplier'],
  ['/sys-m/enterprise', 'enterprise'],
  ['/project-m', 'projectManagement', '/project-m/medical-service'],
  ['/project-m/medical-service', 'medicalService', '/project-m/medical-service/check'],
  ['/project-m/medical-service/check', 'checkMedicalService'],
  ['/project-m/medical-service/inspect', 'inspectMedicalService'],
  ['/project-m/medical-service/other', 'otherMedicalService'],
  ['/register-m', 'registerManagement', '/register-m/register'],
  ['/register-m/register', 'register'],
  ['/register-m/patient', 'patient'],
  ['/register-m/recharge-record', 'rechargeRecord'],
  ['/pharmacy-m', 'pharmacyManagement', '/pharmacy-m/dispensing'],
  ['/pharmacy-m/basic-data', 'drugBasicData'],
  ['/pharmacy-m/pharmacy', 'pharmacySetting'],
  ['/pharmacy-m/manage', 'pharmacyDrugsManage'],
  ['/pharmacy-m/dispensing', 'dispensing', '/pharmacy-m/dispensing/outpatient'],
  ['/pharmacy-m/dispensing/outpatient', 'dispensingOutpatient'],
  ['/pharmacy-m/dispensing/inpatient', 'dispensingInpatient'],
  ['/pharmacy-m/dispensing/details', 'dispensingDetails'],
  ['/pharmacy-m/dispensing/summary', 'dispensingSummary'],
  ['/pharmacy-m/warehousing', 'warehousingManagement', '/pharmacy-m/warehousing/purchase'],
  ['/pharmacy-m/warehousing/purchase', 'purchase'],
  ['/pharmacy-m/warehousing/purchase-return', 'purchaseReturn'],
  ['/pharmacy-m/warehousing/record', 'warehousingRecord'],
  ['/pharmacy-m/warehousing/opening', 'opening'],
  ['/pharmacy-m/outBound', 'outBound', '/pharmacy-m/outBound/record'],
  ['/pharmacy-m/outBound/record', 'outBoundRecord'],
  ['/pharmacy-m/inventory-m', 'inventoryManagement', '/pharmacy-m/inventory-m/current'],
  ['/pharmacy-m/inventory-m/current', 'currentInventory'],
  ['/pharmacy-m/inventory-m/inventory', 'inventory'],
  ['/pharmacy-m/allot-m', 'pharmacyAllotManagement', '/pharmacy-m/allot-m/allot'],
  ['/pharmacy-m/allot-m/allot', 'pharmacyAllot'],
  ['/storage-m', 'drugStorageManagement', '/storage-m/store'],
  ['/storage-m/store', 'storeManagement'],
  ['/storage-m/warehousing', 'drugStorageWarehousing', '/storage-m/warehousing/purchase'],
  ['/storage-m/warehousing/purchase', 'drugStoragePurchase'],
  ['/storage-m/warehousing/purchase-return', 'drugStoragePurchaseReturn'],
  ['/storage-m/warehousing/record', 'drugStorageWarehousingRecord'],
  ['/storage-m/warehousing/opening', 'drugStorageOpening'],
  ['/storage-m/outBound', 'drugStorageOutBound', '/storage-m/outBound/record'],
  ['/storage-m/outBound/record', 'drugStorageOutBoundRecord'],
  ['/storage-m/inventory-m', 'drugStorageInventoryManagement', '/storage-m/inventory-m/current'],
  ['/storage-m/inventory-m/current', 'drugStorageCurrentInventory'],
  ['/storage-m/inventory-m/inventory', 'drugStorageInventory'],
  ['/storage-m/allot-m', 'drugStorageAllotManagement', '/storage-m/allot-m/allot'],
  ['/storage-m/allot-m/allot', 'drugStorageAllot'],
  ['/storage-m/manage', 'drugStorageDrugsManage'],
  ['/outpatient-m', 'outpatientManagement', '/outpatient-m/outpatient'],
  ['/outpatient-m/outpatient', 'outpatient'],
  ['/charge-m', 'chargeManagement', '/charge-m/charge'],
  ['/charge-m/charge', 'charge'],
  ['/charge-m/charge-query', 'chargeQuery'],
  ['/charge-m/charge-settle', 'chargeSettle'],
  ['/chs', 'CHS', '/chs/reconciliation'],
  ['/chs/outpatient', 'chsOutpatient'],
  ['/chs/outpatient/settlement', 'chsSettlement'],
  ['/chs/in-hospital', 'chsInHospital'],
  ['/chs/reconciliation', 'reconciliation'],
  ['/chs/monthly-declare', 'monthlyDeclare'],
  ['/drg', 'DRG', '/drg/grouping'],
  ['/drg/grouping', 'grouping'],
  ['/drg/analysis/disease-group', 'diseaseGroupAnalysis'],
  ['/inpatient-m', 'inpatientManagement', '/inpatient-m/ward-beds'],
  ['/inpatient-m/ward-beds', 'wardBeds'],
  ['/inpatient-m/admission', 'admission'],
  ['/inpatient-m/settlement', 'inpatientSettlement', undefined, RouteSource.SETTLEMENT],
  ['/inpatient-m/discharge-query', 'dischargeQuery', undefined, RouteSource.SETTLEMENT],
  ['/nurse-m', 'nurseManagement', '/nurse-m/nursing-station'],
  ['/nurse-m/nursing-station', 'nursingStation', undefined, RouteSource.NURSE],
  ['/nurse-m/batch-execution', 'batchExecution'],
  ['/nurse-m/fee-management', 'nurseFeeManagement', undefined, RouteSource.NURSE],
  ['/doctor-m', 'doctorManagement', '/doctor-m/clinical-care'],
  ['/doctor-m/clinical-care', 'clinicalCare', undefined, RouteSource.DOCTOR],
  ['/lab', 'labManagement', '/lab/report/outpatient'],
  ['/lab/report', 'labReport', '/lab/report/outpatient'],
  ['/lab/report/outpatient', 'labOutpatient'],
  ['/lab/report/inpatient', 'labInpatient'],
  ['/checkup', 'checkupManagement', '/checkup/report'],
  ['/checkup/report', 'checkupReport', '/checkup/report/outpatient'],
  ['/checkup/report/outpatient', 'checkupOutpatient'],
  ['/checkup/report/inpatient', 'checkupInpatient'],
]

describe('route table', () => {
  const all = flatten(routes)

  it('is exactly the known list of paths, names, redirects and stations', () => {
    const actual = all.map(({ full, record }) => {
      const row: (string | undefined)[] = [full, String(record.name)]
      const redirect = typeof record.redirect === 'string' ? record.redirect : undefined
      const source = record.meta?.source as string | undefined
      if (redirect || source) row.push(redirect)
      if (source) row.push(source)
      return row
    })
    const byPath = (a: (string | undefined)[], b: (string | undefined)[]) => a[0]!.localeCompare(b[0]!)
    expect(actual.sort(byPath)).toEqual([...KNOWN].sort(byPath))
    expect(new Set(all.map((r) => r.record.name)).size).toBe(all.length)
    expect(all.some((r) => r.record.meta?.keepAlive)).toBe(false)
  })

  it('renders every group but the login inside the layout, and every redirect lands on a route', () => {
    const r = makeRouter()
    for (const { record } of all) {
      // A section without a page of its own must open one of its children.
      if (record.children?.length && !record.component)
        expect(record.redirect ?? record.children).toBeTruthy()
      if (typeof record.redirect === 'string')
        expect(r.resolve(record.redirect).matched.length, record.redirect).toBeGreaterThan(0)
    }
    const layout = routes.find((t) => t.path === '/')!.component
    expect(routes.filter((t) => t.component !== layout).map((t) => t.path)).toEqual(['/login'])
  })
})

describe('guard', () => {
  it.each([
    ['/', '/login'],
    ['/home', '/login'],
    ['/user/info', '/login'],
    ['/storage-m/warehousing/purchase', '/login'],
    ['/no/such/page', '/login'],
    ['/login', '/login'],
  ])('without a token %s ends on %s', async (from, to) => {
    const r = makeRouter()
    await r.push(from)
    expect(r.currentRoute.value.path).toBe(to)
  })

  it.each([
    ['/', '/home'],
    ['/lab', '/lab/report/outpatient'],
    ['/checkup', '/checkup/report/outpatient'],
    ['/pharmacy-m/allot-m', '/pharmacy-m/allot-m/allot'],
    ['/storage-m/allot-m', '/storage-m/allot-m/allot'],
    ['/storage-m', '/storage-m/store'],
    ['/drg', '/drg/grouping'],
    ['/chs', '/chs/reconciliation'],
    ['/chs/outpatient', '/chs/outpatient'],
    ['/no/such/page', '/no/such/page'],
    ['/login', '/login'],
  ])('with a token %s ends on %s', async (from, to) => {
    sessionStorage.setItem('ACCESS_TOKEN', JSON.stringify('t0k'))
    const r = makeRouter()
    await r.push(from)
    expect(r.currentRoute.value.path).toBe(to)
  })

  it.each(['/no/such/page', '/pharmacy-m/no-such-screen', '/home/extra'])(
    'an unknown path %s with a token opens the not-found page inside the layout, keeping the address',
    async (path) => {
      sessionStorage.setItem('ACCESS_TOKEN', JSON.stringify('t0k'))
      const r = makeRouter()
      await r.push(path)
      const to = r.currentRoute.value
      expect(to.path).toBe(path)
      expect(to.name).toBe('NotFound')
      expect(to.matched.map((m) => m.name)).toEqual(['Missing', 'NotFound'])
    },
  )

  it('the catch-all claims no address a real route has', () => {
    const r = makeRouter()
    for (const { full, record } of flatten(routes)) {
      if (full.includes(':pathMatch') || typeof record.redirect === 'string') continue
      expect(r.resolve(full).name, full).toBe(record.name)
    }
  })
})
