// Widgets of the cw work mounted on their own for the browser tests (none yet).
import type { VNode } from 'vue'

export const cwWidgets: Record<string, (p: URLSearchParams) => () => VNode> = {}
