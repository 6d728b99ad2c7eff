// Widgets of the dw work mounted on their own for the browser tests (none yet).
import type { VNode } from 'vue'

export const dwWidgets: Record<string, (p: URLSearchParams) => () => VNode> = {}
