// Which menu entries the current route belongs to. Menu paths come from the server in several
// spellings ("pharmacy-m/dispensing/", "/pharmacy-m/dispensing"), so they are normalised first.
import type { MenuNode } from '@/shell/types'

export function normalizeMenuPath(path: string | undefined | null): string {
  if (!path) return ''
  let p = path.endsWith('/') ? path.slice(0, -1) : path
  if (!p.startsWith('/')) p = '/' + p
  return p
}

export function nodeMatches(node: MenuNode, routePath: string): boolean {
  const p = normalizeMenuPath(node.component)
  if (!p) return false
  return routePath === p || routePath.startsWith(p + '/')
}

/** The length of the longest matching path in the node and its subtree; 0 when nothing matches. */
export function matchScore(node: MenuNode, routePath: string): number {
  let best = nodeMatches(node, routePath) ? normalizeMenuPath(node.component).length : 0
  for (const child of node.children ?? []) best = Math.max(best, matchScore(child, routePath))
  return best
}

/** The first-level node with the greatest positive score; the earlier one on equal scores. */
export function activeTopMenu(tree: MenuNode[], routePath: string): MenuNode | undefined {
  let found: MenuNode | undefined
  let best = 0
  for (const node of tree) {
    const s = matchScore(node, routePath)
    if (s > best) {
      best = s
      found = node
    }
  }
  return found
}

/** The first leaf, always following the first child. */
export function firstLeaf(node: MenuNode): MenuNode {
  let n = node
  while (n.children && n.children.length) n = n.children[0]
  return n
}

export function findNode(tree: MenuNode[], id: MenuNode['id']): MenuNode | undefined {
  for (const node of tree) {
    if (String(node.id) === String(id)) return node
    const inner = findNode(node.children ?? [], id)
    if (inner) return inner
  }
  return undefined
}

/**
 * The second-level item to show active: the remembered one while it is a child of the current
 * menu, else the first child that matches the route (itself or in its subtree), else the first.
 */
export function activeSecondLevel(
  children: MenuNode[],
  routePath: string,
  remembered: MenuNode | null,
): MenuNode | undefined {
  if (remembered && children.some((c) => String(c.id) === String(remembered.id))) {
    return children.find((c) => String(c.id) === String(remembered.id))
  }
  return children.find((c) => matchScore(c, routePath) > 0) ?? children[0]
}

/** A menu item's target: its first child's path when that has one, else its own. */
export function itemTarget(node: MenuNode): string {
  const first = node.children?.[0]
  if (first?.component) return normalizeMenuPath(first.component)
  return normalizeMenuPath(node.component)
}
