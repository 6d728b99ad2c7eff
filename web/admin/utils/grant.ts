// The grant rule of the role editor and the file name rule of the staff export.

export interface GrantNode {
  id: number | string
  children?: GrantNode[]
}

/**
 * The ids of the fully checked nodes: a checked leaf, and a parent only when every descendant is
 * checked. `checked` holds the leaves (and any nodes) the user ticked.
 */
export function fullyCheckedIds(nodes: GrantNode[], checked: Set<number | string>): (number | string)[] {
  const out: (number | string)[] = []
  const walk = (node: GrantNode): boolean => {
    const kids = node.children ?? []
    let full: boolean
    if (kids.length === 0) full = checked.has(node.id)
    else {
      // Every child is visited so that fully checked children of a partly checked parent count.
      full = kids.map(walk).every(Boolean)
    }
    if (full) out.push(node.id)
    return full
  }
  nodes.forEach(walk)
  return out
}

/** Every id of the tree (the "select all menus" choice). */
export function allIds(nodes: GrantNode[]): (number | string)[] {
  return nodes.flatMap((n) => [n.id, ...allIds(n.children ?? [])])
}

const pad = (n: number) => String(n).padStart(2, '0')

/** The export's file name: the percent-decoded utf-8 name of the header, else 人员表 and today's date. */
export function exportFileName(contentDisposition: string | undefined, today = new Date()): string {
  const marker = "filename*=utf-8''"
  const at = contentDisposition ? contentDisposition.toLowerCase().indexOf(marker) : -1
  if (contentDisposition && at >= 0) {
    const raw = contentDisposition
      .slice(at + marker.length)
      .split(';')[0]
      .trim()
    try {
      const name = decodeURIComponent(raw)
      if (name) return name
    } catch {
      // A malformed escape falls back to the default name.
    }
  }
  return `人员表${today.getFullYear()}-${pad(today.getMonth() + 1)}-${pad(today.getDate())}.xlsx`
}
