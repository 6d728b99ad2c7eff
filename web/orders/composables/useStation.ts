// Which station an order screen serves, from its route: nurses call the nursing-station family,
// everyone else the doctor-station family. A route of neither (the lab and checkup pages) acts as
// neither nurse nor doctor; only the doctor station itself makes nursing orders.
import { computed } from 'vue'
import { useRoute } from 'vue-router'
import { RouteSource } from '@/shell/router/record'

export function useStation() {
  const route = useRoute()
  const isNurse = computed(() => route?.meta?.source === RouteSource.NURSE)
  const isDoctor = computed(() => route?.meta?.source === RouteSource.DOCTOR)
  return { isNurse, isDoctor }
}
