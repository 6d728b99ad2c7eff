// Widgets of the op work mounted on their own for the browser tests (none yet).
import type { VNode } from 'vue'

export const opWidgets: Record<string, (p: URLSearchParams) => () => VNode> = {}
