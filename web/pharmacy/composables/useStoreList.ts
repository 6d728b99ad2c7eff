import { reactive, ref, shallowRef, type Ref } from 'vue'
import { usePagination } from '@/shell/composables/usePagination'
import { answered, confirmDelete, succeeded, toast, type DeleteQuestion } from '@/shell/utils/feedback'
import type { ApiEnvelope, PageResult } from '@/shell/types'
import type { Id } from '@/pharmacy/types'

export interface StoreListOptions<T> {
  /** Asks for one page; `page` goes among the page's filters. */
  fetch: (page: { pageNum: number; pageSize: number }) => Promise<ApiEnvelope<PageResult<T>>>
  remove: (id: Id) => Promise<ApiEnvelope<unknown>>
  question: DeleteQuestion
  /** The editor's titles for a new store and for an existing one. */
  titles: { add: string; edit: string }
}

/**
 * The rows, paging, editor and delete of a store settings page. A failed list keeps the rows it
 * had; a delete that fails, in transport or by the server's refusal, says so ("删除失败" without a
 * message): a failed delete is not a cancel.
 */
export function useStoreList<T extends object>(options: StoreListOptions<T>) {
  const rows = ref([]) as Ref<T[]>
  const loading = ref(false)
  const paging = usePagination(async () => {
    const { pagination } = paging
    loading.value = true
    try {
      const res = await options.fetch({ pageNum: pagination.currentPage, pageSize: pagination.pageSize })
      if (!succeeded(res) || !res.result) {
        toast.error(res?.message || '查询失败')
        return
      }
      rows.value = Array.isArray(res.result.list) ? res.result.list : []
      pagination.total = Number(res.result.total) || 0
    } catch {
      toast.error('查询失败')
    } finally {
      loading.value = false
    }
  })

  async function removeRow(id: Id | undefined) {
    if (id === undefined || id === null || id === '') return
    if (!(await confirmDelete(options.question))) return
    let res: ApiEnvelope<unknown> | undefined
    try {
      res = await options.remove(id)
    } catch {
      res = undefined
    }
    if (!answered(res, '删除失败')) return
    toast.success('删除成功')
    await paging.getList()
  }

  // The editor edits a copy of the row: the table keeps what is stored until a save reloads it.
  const editor = reactive({ visible: false, title: options.titles.add })
  const editing = shallowRef<T | null>(null)
  function openEditor(row?: T) {
    editor.title = row ? options.titles.edit : options.titles.add
    editing.value = row ? { ...row } : null
    editor.visible = true
  }
  function closeEditor() {
    editor.visible = false
    editing.value = null
  }

  return { rows, loading, ...paging, removeRow, editor, editing, openEditor, closeEditor }
}
