import { useRouter } from 'vue-router'
import { useAppStore } from '@/shell/store/app'
import type { MenuNode } from '@/shell/types'
import { firstLeaf, normalizeMenuPath } from './menuMatch'

/** A click on a first-level menu: it becomes current, and its first leaf (or itself) is opened. */
export function useChooseTopMenu() {
  const store = useAppStore()
  const router = useRouter()
  return (node: MenuNode) => {
    store.setCurrMenu(node)
    const target = node.children?.length ? firstLeaf(node) : node
    void router.push(normalizeMenuPath(target.component) || '/')
  }
}
