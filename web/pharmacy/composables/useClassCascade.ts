import { ref } from 'vue'
import { getProjectClassList } from '@/shell/api/catalogue'
import { answered } from '@/shell/utils/feedback'
import type { ProjectClassNode } from '@/pharmacy/types'
import { childrenOf, clearBelow, type ClassChoice } from '@/pharmacy/utils/classTree'

/** The class tree and the option lists of its lower two levels, kept in step with a form's choice. */
export function useClassCascade() {
  const tree = ref<ProjectClassNode[]>([])
  const financeOptions = ref<ProjectClassNode[]>([])
  const projectOptions = ref<ProjectClassNode[]>([])

  /** Loads the tree (a non-200 answer shows its message and keeps the old one). */
  async function load(): Promise<boolean> {
    const res = await getProjectClassList()
    if (!answered(res)) return false
    tree.value = Array.isArray(res.result) ? (res.result as ProjectClassNode[]) : []
    return true
  }
  function typeChosen(form: ClassChoice) {
    clearBelow(form, 'type')
    financeOptions.value = childrenOf(tree.value, form.type)
    projectOptions.value = []
  }
  function financeChosen(form: ClassChoice) {
    clearBelow(form, 'financeType')
    projectOptions.value = childrenOf(financeOptions.value, form.financeType)
  }
  /** Options for a form that already holds a choice; values no longer offered stay in the form. */
  function rebuild(form: ClassChoice) {
    financeOptions.value = childrenOf(tree.value, form.type)
    projectOptions.value = childrenOf(financeOptions.value, form.financeType)
  }
  function clear() {
    financeOptions.value = []
    projectOptions.value = []
  }
  return { tree, financeOptions, projectOptions, load, typeChosen, financeChosen, rebuild, clear }
}
