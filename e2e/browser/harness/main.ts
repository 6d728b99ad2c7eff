// Mounts shared widgets on their own, with the real client and the real business server, so the
// browser tests can drive them under the page's policy. The session comes from the test's login.
import { createApp, h, ref } from 'vue'
import { createPinia } from 'pinia'
import DictSelect from '@/shell/components/DictSelect.vue'
import DictItemSelect from '@/shell/components/DictItemSelect.vue'

const params = new URLSearchParams(location.search)
const medical = ref<string | number>(params.get('value') ?? '')
const general = ref<string | number>('')

createApp({
  render: () =>
    h('div', [
      h('div', { id: 'medical' }, [
        h(DictSelect, {
          dictCode: params.get('medical') ?? 'GEND',
          modelValue: medical.value,
          'onUpdate:modelValue': (v: unknown) => (medical.value = v as string | number),
        }),
      ]),
      h('div', { id: 'medical-readonly' }, [
        h(DictSelect, {
          dictCode: params.get('medical') ?? 'GEND',
          modelValue: medical.value,
          readonly: true,
          showValue: true,
        }),
      ]),
      h('div', { id: 'general' }, [
        h(DictItemSelect, {
          dictCode: params.get('general') ?? 'DW',
          modelValue: general.value,
          defaultIndex: 0,
          'onUpdate:modelValue': (v: unknown) => (general.value = v as string | number),
        }),
      ]),
      h('output', { id: 'general-value' }, String(general.value)),
    ]),
})
  .use(createPinia())
  .mount('#app')
