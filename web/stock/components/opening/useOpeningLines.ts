// The lines of the pharmacy's opening-stock editor and how drugs join them: typed searches, scanned
// trace codes resolved on the platform, barcodes, and rows picked from the result panel.
import { computed, ref } from 'vue'
import { ElMessageBox } from 'element-plus'
import { answered, toast, succeeded } from '@/shell/utils/feedback'
import { toList } from '@/shell/utils/format'
import { formatAmount, sum } from '@/shell/utils/money'
import { getGoodsByCode, searchGoods } from '@/pharmacy/api/pharmacy'
import type { GoodsRecord } from '@/pharmacy/types'
import { resolveOpeningTraceCode } from '@/stock/api/opening'
import type { OpeningLine, TraceCodeEntry } from '@/stock/types'
import type { Id } from '@/shell/types'
import { logRequestError } from '@/shell/utils/logError'
import {
  addScanned,
  applyResolvedCode,
  codeOnLines,
  identicalLine,
  lineOfRecord,
  lineTotal,
  recount,
  rememberedBarcode,
  resolvedMessage,
  routeCode,
  type ResolvedCode,
} from '@/stock/utils/opening'

export function useOpeningLines(options: { storeId: () => Id | null; clearSearch: () => void }) {
  const lines = ref<OpeningLine[]>([])
  const results = ref<GoodsRecord[]>([])
  const searching = ref(false)
  /** A barcode no record has, kept for the record the user maintains next. */
  const missingBarcode = ref('')

  const totalText = computed(() => formatAmount(sum(lines.value.map((l) => Number(l.totalPrice) || 0)), 2))

  async function search(condition: string) {
    searching.value = true
    try {
      const res = await searchGoods({ pharmacyId: options.storeId() ?? undefined, condition })
      if (answered(res)) results.value = toList<GoodsRecord>(res.result)
    } catch (error) {
      logRequestError('[stock-initial] search', error)
    } finally {
      searching.value = false
    }
  }

  /** Adds a scanned drug; true when it is on the lines afterwards. */
  function addAsScanned(record: GoodsRecord): boolean {
    const outcome = addScanned(lines.value, record)
    if (outcome.kind === 'added') lines.value = outcome.lines
    else if (outcome.kind === 'present') toast.info(outcome.message)
    else toast.warning(outcome.message)
    return outcome.kind !== 'differs'
  }

  /** Adds a drug picked from the panel; true when added. */
  async function addPicked(record: GoodsRecord): Promise<boolean> {
    const line = lineOfRecord(record)
    const name = String(record.projectName ?? '')
    if (lines.value.some((l) => identicalLine(l, line))) {
      toast.error(`药品「${name}」已存在于明细，完全相同的药品不能重复添加`)
      return false
    }
    if (lines.value.some((l) => l.projectCode === line.projectCode)) {
      try {
        await ElMessageBox.confirm(
          `药品「${name}」已在明细中存在（但规格/批号/效期等不同），确认再次添加吗?`,
          '温馨提示',
          { type: 'warning', confirmButtonText: '确定', cancelButtonText: '取消' },
        )
      } catch {
        return false
      }
    }
    lines.value = [line, ...lines.value]
    return true
  }

  async function scanTraceCode(code: string) {
    results.value = []
    missingBarcode.value = ''
    if (codeOnLines(lines.value, code)) {
      toast.warning('该追溯码已录入，请勿重复扫码')
      return
    }
    try {
      const res = await resolveOpeningTraceCode({ traceCode: code })
      if (!succeeded(res)) {
        toast.error(res?.message || '追溯码查询失败')
        return
      }
      const resolved = (res.result ?? {}) as ResolvedCode
      if (!resolved.goods) {
        toast.warning('未查询到该追溯码的药品信息，请核对追溯码')
        return
      }
      lines.value = applyResolvedCode(lines.value, code, resolved)
      options.clearSearch()
      const message = resolvedMessage(resolved)
      if (message.warning) toast.warning(message.text)
      else toast.success(message.text)
    } catch (error) {
      logRequestError('[stock-initial] resolve', error)
      toast.error('追溯码查询失败')
    }
  }

  async function keywordForCode(code: string) {
    const res = await searchGoods({ pharmacyId: options.storeId() ?? undefined, condition: code })
    if (!answered(res)) return
    const hits = toList<GoodsRecord>(res.result)
    if (!hits.length) {
      if (rememberedBarcode(code)) missingBarcode.value = code.trim()
      else toast.warning('未找到该药品')
      return
    }
    if (hits.length === 1 && hits[0].projectCode === code) {
      if (addAsScanned(hits[0])) options.clearSearch()
      return
    }
    results.value = hits
  }

  /** A code submitted in the search box (a scan or an Enter). */
  async function submitCode(keyword: string) {
    const code = keyword.trim()
    const route = routeCode(code)
    try {
      if (route === 'trace') return await scanTraceCode(code)
      if (route === 'barcode') {
        const res = await getGoodsByCode({ code })
        if (!succeeded(res)) {
          toast.error(res?.message || '操作失败')
          return
        }
        const record = res.result
        if (record) {
          if (Number(record.status) === 0) {
            toast.warning(`药品「${record.projectName ?? ''}」已停用，不能入库`)
            return
          }
          if (addAsScanned(record)) options.clearSearch()
          return
        }
      }
      await keywordForCode(code)
    } catch (error) {
      logRequestError('[stock-initial] code', error)
    }
  }

  /** After a record was saved in the record editor: the lines of it take the record's fields. */
  function refreshRecord(record: GoodsRecord) {
    const fields = [
      'projectCode',
      'projectName',
      'productName',
      'dosageForm',
      'approval',
      'enterprise',
      'minUnit',
      'unit',
      'maxUnit',
      'minConversion',
      'maxConversion',
      'split',
      'retailPrice',
    ] as const
    lines.value = lines.value.map((l) => {
      if (String(l.projectId ?? l.id) !== String(record.id)) return l
      const next: Record<string, unknown> = { ...l, spec: String(record.spec ?? '') }
      for (const f of fields) if (record[f] !== undefined && record[f] !== null) next[f] = record[f]
      next.codeTrustSpec = String(record.codeTrustSpec ?? l.codeTrustSpec ?? '')
      return recount(next as OpeningLine)
    })
  }

  async function addByBarcode(code: string) {
    try {
      const res = await getGoodsByCode({ code })
      if (!succeeded(res)) {
        toast.error(res?.message || '操作失败')
        return
      }
      if (!res.result) {
        toast.warning('档案已保存，但按条形码未查到刚新建的药品，请稍后重试')
        return
      }
      const name = String(res.result.projectName ?? '')
      if (await addPicked(res.result)) {
        toast.success(`药品「${name}」已添加，请点击操作列的「追溯码」按钮录入追溯码`)
        options.clearSearch()
      }
    } catch (error) {
      logRequestError('[stock-initial] auto add after maintain error:', error)
    }
  }

  // An edit keeps the counts typed in; only a change of the codes counts them again.
  const setLine = (index: number, line: OpeningLine) => {
    lines.value = lines.value.map((l, i) => (i === index ? { ...line, totalPrice: lineTotal(line) } : l))
  }
  const setCodes = (index: number, codes: TraceCodeEntry[]) => {
    if (!codes.length) return
    lines.value = lines.value.map((l, i) => (i === index ? recount({ ...l, traceCodeList: codes }) : l))
  }
  const removeLine = (index: number) => {
    lines.value = lines.value.filter((_, i) => i !== index)
  }
  function reset() {
    lines.value = []
    results.value = []
    missingBarcode.value = ''
  }

  return {
    lines,
    results,
    searching,
    missingBarcode,
    totalText,
    search,
    submitCode,
    addPicked,
    refreshRecord,
    addByBarcode,
    setLine,
    setCodes,
    removeLine,
    reset,
  }
}
