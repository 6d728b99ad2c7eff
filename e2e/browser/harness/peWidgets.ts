// Widgets of the pe work mounted on their own for the browser tests (none yet).
import type { VNode } from 'vue'

export const peWidgets: Record<string, (p: URLSearchParams) => () => VNode> = {}
