import { reactive, shallowRef } from 'vue'
import { pageQuery, usePagedList, type PageQuery } from '@/shell/composables/usePagedList'
import { answered, confirmDelete, toast, type DeleteQuestion } from '@/shell/utils/feedback'
import type { ApiEnvelope, PageResult, Id } from '@/shell/types'
import type { RowAction } from '@/shell/components/RecordListFrame.vue'

/** A store row's buttons. */
export const storeActions: RowAction<'edit' | 'remove'>[] = [
  { key: 'edit', label: '修改', class: 'store-list__edit' },
  { key: 'remove', label: '删除', class: 'store-list__remove', danger: true },
]

export interface StoreListOptions<T> {
  /** The keys of the page's text filters; an empty one is not sent. */
  filters?: string[]
  /** Asks for one page: the filled filters with the page. */
  fetch: (query: PageQuery & Record<string, unknown>) => Promise<ApiEnvelope<PageResult<T>>>
  remove: (id: Id) => Promise<ApiEnvelope<unknown>>
  question: DeleteQuestion
  /** The editor's titles for a new store and for an existing one. */
  titles: { add: string; edit: string }
}

/**
 * The filters, rows, paging, editor and delete of a store settings page. A failed list keeps the
 * rows it had and says so ("查询失败" without a message); a delete that fails, in transport or by
 * the server's refusal, says so ("删除失败" without a message): a failed delete is not a cancel.
 */
export function useStoreList<T extends object>(options: StoreListOptions<T>) {
  const filters = reactive<Record<string, string>>(
    Object.fromEntries((options.filters ?? []).map((key) => [key, ''])),
  )
  const filled = () => Object.fromEntries(Object.entries(filters).map(([k, v]) => [k, v || undefined]))
  const paging = usePagedList<T, PageQuery & Record<string, unknown>>(
    options.fetch,
    (page) => ({ ...filled(), ...pageQuery(page) }),
    '[StoreList]',
    { refused: '查询失败', failed: '查询失败' },
  )
  function reset() {
    for (const key of Object.keys(filters)) filters[key] = ''
    void paging.handleSearch()
  }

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

  return { filters, reset, ...paging, removeRow, editor, editing, openEditor, closeEditor }
}
