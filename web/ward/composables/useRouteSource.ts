// Which station a shared ward screen serves, from its route's meta.source: the nursing station,
// the doctor station or the settlement screens.
import { computed } from 'vue'
import { useRoute } from 'vue-router'
import { RouteSource } from '@/shell/router/record'

export function useRouteSource() {
  const route = useRoute()
  const source = computed(() => (route?.meta?.source as string | undefined) ?? '')
  const isNurse = computed(() => source.value === RouteSource.NURSE)
  const isDoctor = computed(() => source.value === RouteSource.DOCTOR)
  return { source, isNurse, isDoctor }
}
