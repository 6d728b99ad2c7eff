// Widgets of the pw work mounted on their own for the browser tests (none yet).
import type { VNode } from 'vue'

export const pwWidgets: Record<string, (p: URLSearchParams) => () => VNode> = {}
