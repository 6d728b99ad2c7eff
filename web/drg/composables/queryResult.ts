import { postQueryDrgGrpRsltListPageApi } from '@/insurance/api/atomic'
import { succeeded } from '@/shell/utils/feedback'
import type { ApiEnvelope } from '@/shell/types'

/** One insurance DRG result row (the assistant's fields). */
export type DrgResultRow = Record<string, string | number | undefined> & {
  setl_id: string
  place_drg_codg: string
  place_drg_name: string
}

/** The table's columns in order: field and title. */
export const RESULT_COLUMNS: [string, string][] = [
  ['setl_id', '结算id'],
  ['place_drg_codg', '地方DRG编码'],
  ['place_drg_name', '地方DRG名称'],
  ['adrg_codg', 'ADRG编码'],
  ['adrg_name', 'ADRG名称'],
  ['mdc_codg', 'MDC编码'],
  ['mdc_name', 'MDC名称'],
  ['ccmcc', '合并症并发症'],
  ['grp_rslt', '分组成功标志'],
  ['grp_name', '分组名称'],
  ['grp_ver', '分组版本'],
  ['grp_typ', '分组类别'],
  ['grp_time', '分组时间'],
  ['grp_spec_ver', '分组规范版本号'],
  ['place_grp_pay_std', '地方分组支付标准'],
  ['place_grp_ver', '地方分组版本'],
  ['place_grp_spec_ver', '地方分组规范版本号'],
  ['addr', '简称'],
  ['psn_no', '人员编号'],
  ['drg_admdvs', 'DRG医保区划'],
  ['setl_list_sn', '结算清单流水号'],
  ['setl_ym', '结算年月'],
  ['fixmedins_code', '定点医药机构编号'],
  ['vali_flag', '有效标志'],
]

type ResultPage = { data?: DrgResultRow[]; recordCounts?: number }

/**
 * Every row of the month's (or settlement's) query, page after page up to its count: the write-back
 * covers the whole query, not only the page on screen. The first answer other than 200 is returned.
 */
export async function allResultRows(
  query: { setl_ym: string; setl_id: string },
  pageSize = 100,
): Promise<{ ok: true; rows: DrgResultRow[] } | { ok: false; answer: ApiEnvelope<unknown> }> {
  const rows: DrgResultRow[] = []
  for (let page = 1; ; page++) {
    const res = (await postQueryDrgGrpRsltListPageApi({
      ...query,
      page_num: page,
      page_size: pageSize,
    })) as ApiEnvelope<ResultPage>
    if (!succeeded(res)) return { ok: false, answer: res }
    const data = res.result?.data ?? []
    rows.push(...data)
    if (data.length === 0 || rows.length >= Number(res.result?.recordCounts ?? 0)) break
  }
  return { ok: true, rows }
}

/** The write-back entries of the rows. */
export const chsDrgEntries = (rows: DrgResultRow[]) =>
  rows.map((r) => ({
    setlId: String(r.setl_id),
    chsDrgCode: String(r.place_drg_codg ?? ''),
    chsDrgName: String(r.place_drg_name ?? ''),
  }))
