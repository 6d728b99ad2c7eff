// Widgets of the tr work mounted on their own for the browser tests (none yet).
import type { VNode } from 'vue'

export const trWidgets: Record<string, (p: URLSearchParams) => () => VNode> = {}
