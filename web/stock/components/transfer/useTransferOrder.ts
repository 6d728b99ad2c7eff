// A stored transfer order loaded whenever its dialog opens: the header and its lines, under a
// loading cover; a refusal shows the server's message and leaves the dialog empty.
import { ref, watch } from 'vue'
import { answered } from '@/shell/utils/feedback'
import { toList } from '@/shell/utils/format'
import { getTransfer } from '@/stock/api/transfer'
import type { TransferLine, TransferOrder } from '@/stock/types'
import type { Id } from '@/shell/types'

export function useTransferOrder(source: () => { visible: boolean; id: Id | null | undefined }) {
  const order = ref<TransferOrder>({})
  const lines = ref<TransferLine[]>([])
  const loading = ref(false)

  async function load(id: Id) {
    order.value = {}
    lines.value = []
    loading.value = true
    try {
      const res = await getTransfer(id)
      if (!answered(res)) return
      order.value = res.result ?? {}
      lines.value = toList<TransferLine>(res.result?.projectModelList)
    } finally {
      loading.value = false
    }
  }

  watch(
    source,
    ({ visible, id }) => {
      if (visible && id !== null && id !== undefined) void load(id)
    },
    { immediate: true },
  )
  return { order, lines, loading }
}
