// Widgets of the iw work mounted on their own for the browser tests (none yet).
import type { VNode } from 'vue'

export const iwWidgets: Record<string, (p: URLSearchParams) => () => VNode> = {}
