// Which station an order screen serves, from its route: nurses call the nursing-station family,
// everyone else the doctor-station family. Only the doctor station itself (not the report pages,
// whose routes name no station) makes nursing orders.
import { computed } from 'vue'
import { useRoute } from 'vue-router'
import { RouteSource } from '@/shell/router/record'

export function useStation() {
  const route = useRoute()
  const isNurse = computed(() => route?.meta?.source === RouteSource.NURSE)
  const isDoctor = computed(() => route?.meta?.source === RouteSource.DOCTOR)
  return { isNurse, isDoctor }
}
