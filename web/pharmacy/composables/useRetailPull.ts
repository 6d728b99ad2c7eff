// 获取 of the details page: the retail orders of a few days pulled from the local DRG view service,
// confirmed, and saved to the business server in batches of 100.
import { ref } from 'vue'
import { ElMessageBox } from 'element-plus'
import { getDrgRetailPage, type DrgRetailPage, type DrgRetailQuery } from '@/drg/api/retail'
import { saveRetailCodeTrace } from '@/pharmacy/api/dispense'
import { pullRangeProblem } from '@/pharmacy/dispensing/details'
import { succeeded, toast } from '@/shell/utils/feedback'
import { logRequestError } from '@/shell/utils/logError'
import type { ApiEnvelope } from '@/shell/types'

export const RETAIL_PAGE_SIZE = 100
export const RETAIL_BATCH_SIZE = 100
export const PULL_COVER_TEXT = '正在从本地助手拉取数据，请稍候...'
const PULL_FAILED = '获取/提交数据失败，请检查本地助手是否启动，或者浏览器安全限制'

type FetchPage = (query: DrgRetailQuery) => Promise<DrgRetailPage>

/**
 * Every order of the range, page after page. The service's total bounds the pages asked for
 * (ceil(total / 100)); an empty page, the collected count reaching the total, or a page that repeats
 * the one before (a service that ignores pageNum) ends the pull.
 */
export async function collectRetailOrders(
  fetchPage: FetchPage,
  startDate: string,
  endDate: string,
): Promise<Record<string, unknown>[]> {
  const orders: Record<string, unknown>[] = []
  let total = 0
  let previous = ''
  for (let pageNum = 1; ; pageNum++) {
    const page = await fetchPage({
      pageNum,
      pageSize: RETAIL_PAGE_SIZE,
      startTime: `${startDate} 00:00:00`,
      endTime: `${endDate} 23:59:59`,
    })
    if (pageNum === 1) total = page.total
    if (!page.list.length) break
    const seen = JSON.stringify(page.list)
    if (seen === previous) break
    previous = seen
    orders.push(...page.list)
    if (orders.length >= total || pageNum >= Math.ceil(total / RETAIL_PAGE_SIZE)) break
  }
  return orders
}

export interface RetailPullDeps {
  fetchPage?: FetchPage
  save?: (list: Record<string, unknown>[]) => Promise<ApiEnvelope<unknown>>
  confirm?: (message: string) => Promise<boolean>
}

const confirmSave = (message: string) =>
  ElMessageBox.confirm(message, '数据确认', {
    confirmButtonText: '确认提交',
    cancelButtonText: '取消',
    type: 'info',
  }).then(
    () => true,
    () => false,
  )

export function useRetailPull(
  range: () => readonly unknown[],
  reload: () => unknown,
  deps: RetailPullDeps = {},
) {
  const fetchPage = deps.fetchPage ?? getDrgRetailPage
  const save = deps.save ?? ((list) => saveRetailCodeTrace({ list }) as Promise<ApiEnvelope<unknown>>)
  const confirm = deps.confirm ?? confirmSave
  /** the text of the full-window cover; empty while none shows */
  const cover = ref('')

  async function pull() {
    const problem = pullRangeProblem(range())
    if (problem) {
      toast.warning(problem)
      return
    }
    const [start, end] = range().map(String)
    cover.value = PULL_COVER_TEXT
    try {
      const orders = await collectRetailOrders(fetchPage, start, end)
      if (!orders.length) {
        toast.info('该时间段没有查到数据')
        return
      }
      if (!(await confirm(`一共从本地助手获取到 ${orders.length} 条数据，确认提交保存到云端？`))) {
        toast.info('已取消提交')
        return
      }
      const batches = Math.ceil(orders.length / RETAIL_BATCH_SIZE)
      for (let i = 1; i <= batches; i++) {
        toast.info(`正在上传第 ${i}/${batches} 批`)
        const res = await save(orders.slice((i - 1) * RETAIL_BATCH_SIZE, i * RETAIL_BATCH_SIZE))
        if (!succeeded(res)) {
          toast.error(`第${i}批上传失败：${res?.message || '未知错误'}`)
          return
        }
      }
      toast.success(`成功导入 ${orders.length} 条数据`)
      await reload()
    } catch (err) {
      logRequestError('[useRetailPull] 获取/提交零售订单失败', err)
      toast.error(PULL_FAILED)
    } finally {
      cover.value = ''
    }
  }

  return { cover, pull }
}
