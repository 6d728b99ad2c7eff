import { nextTick, onBeforeUnmount, onMounted, ref, watch, type Ref } from 'vue'
import { debounce } from 'lodash-es'
import { DRUG_SEARCH_DEBOUNCE_MS, isCodeText, placePanel } from '@/shell/composables/drugSearchRules'

export type SearchSource = 'auto' | 'scan' | 'enter'

export interface DrugSearchOptions {
  scan: boolean
  searchEnabled: boolean
  emitOnEmpty: boolean
  showPanel: boolean
  enableTraceCode: boolean
  barcodeMinLength: number
  selectBehavior: string
}

export interface DrugSearchEvents<Row> {
  search: (keyword: string) => void
  submit: (payload: { keyword: string; source: SearchSource; isCode: true }) => void
  select: (payload: { row: Row; isCode: boolean }) => void
  blocked: () => void
}

const CLIPPING_CLASSES = ['el-dialog', 'el-drawer', 'el-dialog__body']

/** The first ancestor that clips the box: a dialog, a drawer, a dialog body or an overflow box. */
function clipArea(el: HTMLElement): { top: number; bottom: number } {
  for (let p = el.parentElement; p && p !== document.body; p = p.parentElement) {
    const style = getComputedStyle(p)
    const overflows = [style.overflow, style.overflowY].some((o) => o && o !== 'visible')
    if (overflows || CLIPPING_CLASSES.some((c) => p.classList.contains(c))) {
      const r = p.getBoundingClientRect()
      return { top: r.top, bottom: r.bottom }
    }
  }
  return { top: 0, bottom: window.innerHeight }
}

/**
 * The behaviour of the drug search box: when to search, when a text is a code to submit at once,
 * where the result panel floats and when it closes. The owner does the searching.
 */
export function useDrugSearch<Row = Record<string, unknown>>(
  options: () => DrugSearchOptions,
  on: DrugSearchEvents<Row>,
  boxEl: Ref<HTMLElement | undefined>,
  panelEl: Ref<HTMLElement | undefined>,
) {
  const keyword = ref('')
  const panelVisible = ref(false)
  const searchActive = ref(false)
  const internalLoading = ref(false)
  const panelStyle = ref<Record<string, string>>({})
  const tableHeight = ref(200)
  let suppress = false
  let scanLock = false
  // A code the box's text submitted by itself (typed whole, or after the pause), until the text
  // changes: the Enter that follows it must not submit the same scan twice.
  let submittedCode = ''

  const isCode = (text: string) => {
    const o = options()
    return isCodeText(text, o.enableTraceCode, o.barcodeMinLength)
  }

  function placePanelNow() {
    const box = boxEl.value
    if (!box || !panelVisible.value) return
    const r = box.getBoundingClientRect()
    const parentWidth = box.parentElement?.getBoundingClientRect().width ?? r.width
    const p = placePanel(r, clipArea(box), parentWidth, window.innerHeight)
    panelStyle.value = p.style
    tableHeight.value = p.tableHeight
  }

  function openPanel() {
    if (!options().showPanel) return
    panelVisible.value = true
    placePanelNow()
  }

  function closePanel() {
    panelVisible.value = false
  }

  function search(raw: string, source: SearchSource) {
    const o = options()
    if (!o.searchEnabled) {
      on.blocked()
      return
    }
    const kw = raw.trim()
    debounced.cancel()
    if (kw === '') {
      if (!o.emitOnEmpty) return
      if (!suppress) {
        internalLoading.value = true
        on.search('')
        searchActive.value = true
        openPanel()
      }
      suppress = false
      return
    }
    searchActive.value = true
    internalLoading.value = true
    if (isCode(kw)) {
      submittedCode = source === 'auto' ? kw : ''
      on.submit({ keyword: kw, source, isCode: true })
      return
    }
    on.search(kw)
    openPanel()
  }

  const debounced = debounce((text: string) => search(text, 'auto'), DRUG_SEARCH_DEBOUNCE_MS)

  /** Sets the box text without the change starting a search. */
  function setSilently(text: string) {
    if (keyword.value === text) return
    suppress = true
    keyword.value = text
  }

  watch(keyword, (text) => {
    const o = options()
    if (!o.searchEnabled) return
    if (suppress) {
      suppress = false
      return
    }
    submittedCode = ''
    if (o.scan && /[\r\n]/.test(text)) {
      if (scanLock) return
      scanLock = true
      const cleaned = text.replace(/[\r\n]/g, '')
      setSilently('')
      void nextTick(() => {
        scanLock = false
        suppress = false
      })
      search(cleaned, 'scan')
      return
    }
    if (text.trim() !== '') {
      searchActive.value = false
      if (!o.scan && isCode(text.trim())) search(text, 'auto')
      else debounced(text)
      return
    }
    search(text, 'auto')
  })

  function onEnter() {
    const o = options()
    if (!o.searchEnabled || scanLock) return
    // The line end a scanner sends after a code the text already submitted is the same scan.
    if (submittedCode !== '' && keyword.value.trim() === submittedCode) {
      submittedCode = ''
      return
    }
    if (o.scan) {
      scanLock = true
      void nextTick(() => (scanLock = false))
    }
    search(keyword.value, 'enter')
  }

  function onBoxClick(e?: MouseEvent) {
    // The input's clear icon sits inside the box, so its click bubbles here after the clear;
    // clearing only cancels the pending search (onClear), it never opens an empty one.
    if (e && e.target instanceof Element && e.target.closest('.el-input__clear')) return
    if (!options().searchEnabled) {
      on.blocked()
      return
    }
    if (panelVisible.value) return
    if (keyword.value.trim() === '') search('', 'auto')
    else openPanel()
  }

  /** The clear button only cancels a pending search; the emptied text starts none. */
  function onClear() {
    debounced.cancel()
    suppress = true
  }

  function chooseRow(row: Row, focusInput: () => void) {
    internalLoading.value = false
    on.select({ row, isCode: isCode(keyword.value.trim()) })
    if (options().selectBehavior === 'clear') {
      debounced.cancel()
      setSilently('')
      closePanel()
      searchActive.value = false
    } else {
      closePanel()
    }
    focusInput()
  }

  /** New rows or a new loading state from the owner. */
  function ownerUpdated() {
    internalLoading.value = false
    if (searchActive.value && panelVisible.value) placePanelNow()
  }

  function onDocumentMouseDown(e: MouseEvent) {
    if (!panelVisible.value) return
    const t = e.target as Node | null
    if (t && (boxEl.value?.contains(t) || panelEl.value?.contains(t))) return
    closePanel()
  }

  const reposition = () => placePanelNow()
  onMounted(() => {
    document.addEventListener('mousedown', onDocumentMouseDown)
    window.addEventListener('resize', reposition)
    // Capture sees the scroll of every ancestor, the clipping one included.
    window.addEventListener('scroll', reposition, true)
  })
  onBeforeUnmount(() => {
    document.removeEventListener('mousedown', onDocumentMouseDown)
    window.removeEventListener('resize', reposition)
    window.removeEventListener('scroll', reposition, true)
    debounced.cancel()
  })

  return {
    keyword,
    panelVisible,
    searchActive,
    internalLoading,
    panelStyle,
    tableHeight,
    search,
    onEnter,
    onBoxClick,
    onClear,
    chooseRow,
    ownerUpdated,
    openPanel,
    closePanel,
    setValue: setSilently,
    placePanelNow,
    isCode,
  }
}
