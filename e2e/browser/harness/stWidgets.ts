// Widgets of the st work mounted on their own for the browser tests (none yet).
import type { VNode } from 'vue'

export const stWidgets: Record<string, (p: URLSearchParams) => () => VNode> = {}
