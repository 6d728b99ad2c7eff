// The one adapter to the document editor that the page loads from the editor host: the loader
// global's createEditorAsync, getInstance and destroyEditor, and the instance's setDocContent,
// setDocReadOnly, getDocContent and onToolbarCommandComplete. Nothing else of the editor is used.
import type { EmrData } from '@/records/utils/emrRecords'

export interface EditorInstance {
  setDocContent(options: { code: string; docTplName: string; docContent: string; data?: EmrData[] }): void
  setDocReadOnly(code: string, readOnly: boolean): void
  getDocContent(code: string): Array<{ html?: string; data?: EmrData[] }> | null | undefined
  onToolbarCommandComplete?: ((command: string) => void) | null
}

interface EditorLoader {
  createEditorAsync(options: { container: string; id: string }): Promise<EditorInstance>
  getInstance(id: string): EditorInstance | null | undefined
  destroyEditor(id: string): unknown
}

/** The loader global, or null when the editor's script did not load. */
export function editorLoader(): EditorLoader | null {
  const loader = (window as unknown as { HMEditorLoader?: EditorLoader }).HMEditorLoader
  return loader && typeof loader.createEditorAsync === 'function' ? loader : null
}

let panels = 0
/** A new panel's instance id and container id ("emrEditorInstance_n", "editorContainer_n"). */
export function nextEditorIds() {
  panels += 1
  return { instanceId: `emrEditorInstance_${panels}`, containerId: `editorContainer_${panels}` }
}
