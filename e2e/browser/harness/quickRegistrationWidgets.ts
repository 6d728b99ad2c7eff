// The quick registration dialog before the doctor station and the cashier pages carry it.
import { h, ref, shallowRef, type VNode } from 'vue'
import { getDepartmentList } from '@/shell/api/lookup'
import { getMedicalDictItems, type DictItem } from '@/shell/api/dict'
import OtherRegisterModal from '@/front-desk/components/register/OtherRegisterModal.vue'

interface Department {
  id: number | string
  departmentName?: string
}

/**
 * ?widget=quick-register&source=1|2: the dialog, opened, with the institution's departments as
 * the doctor station lists them; #quick-saved holds the JSON the dialog emitted with getList.
 */
function quickRegisterWidget(params: URLSearchParams) {
  const visible = ref(true)
  const saved = ref('')
  const depts = shallowRef<{ merchantDeptId: number | string; merchantDeptName?: string }[]>([])
  const insutypes = shallowRef<DictItem[]>([])
  void getDepartmentList().then((res) => {
    const list = (Array.isArray(res.result) ? res.result : []) as Department[]
    depts.value = list.map((d) => ({ merchantDeptId: d.id, merchantDeptName: d.departmentName }))
  })
  void getMedicalDictItems('INSUTYPE').then((res) => {
    insutypes.value = Array.isArray(res.result) ? res.result : []
  })
  return () =>
    h('div', { id: 'quick-register' }, [
      h(OtherRegisterModal, {
        visible: visible.value,
        source: Number(params.get('source') ?? 1),
        deptList: depts.value,
        insutypeList: insutypes.value,
        onClose: () => (visible.value = false),
        onGetList: (s?: unknown) => (saved.value = JSON.stringify(s ?? null)),
      }),
      h('output', { id: 'quick-saved', 'data-open': String(visible.value) }, saved.value),
    ])
}

export const quickRegistrationWidgets: Record<string, (p: URLSearchParams) => () => VNode> = {
  'quick-register': quickRegisterWidget,
}
