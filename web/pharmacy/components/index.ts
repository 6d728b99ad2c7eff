// The drug record dialogs under the keys by which pages list their dialogs.
import TypeModal from '@/pharmacy/components/TypeModal.vue'
import DrugRecordEditor from '@/pharmacy/components/DrugRecordEditor.vue'
import MatchingCodeModal from '@/pharmacy/components/MatchingCodeModal.vue'

export { TypeModal, DrugRecordEditor, MatchingCodeModal }

export const drugRecordDialogs = {
  MedicinalTypeModal: TypeModal,
  MedicinalEditModal: DrugRecordEditor,
} as const
