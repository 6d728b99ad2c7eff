import { probeChsWebSocket } from '@/insurance/api/medicalWS'
import { describeFailure } from '@/shell/utils/logError'

/** Start-up step 9: one probe of the assistant's WebSocket, never awaited, only warnings. */
export function probeAssistantOnStartup(): void {
  probeChsWebSocket()
    .then((result) => {
      if (!result.ok) console.warn(`[医保WS] 启动探针未连通：${result.reason}`)
    })
    .catch((error) => console.warn('[医保WS] 启动探针异常', describeFailure(error)))
}
