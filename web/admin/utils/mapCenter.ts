// Where the institution editor's map picker opens.

/** The centre used when neither the institution nor the build setting names a usable one. */
export const FALLBACK_MAP_CENTER: [number, number] = [120.1551, 30.2741]

type Coordinate = number | string | null | undefined

/** A longitude/latitude pair when both are numbers inside their ranges; blanks count as absent. */
function pairOf(lng: Coordinate, lat: Coordinate): [number, number] | null {
  if ([lng, lat].some((v) => v === null || v === undefined || String(v).trim() === '')) return null
  const x = Number(lng)
  const y = Number(lat)
  if (!Number.isFinite(x) || !Number.isFinite(y) || Math.abs(x) > 180 || Math.abs(y) > 90) return null
  return [x, y]
}

/**
 * The picker's centre: the institution's stored place (or the one chosen in this editor session,
 * which the editor writes into the same fields), else the build setting VITE_MAP_CENTER
 * ("lng,lat"), else the fallback. The setting is read at the moment of use.
 */
export function mapCenter(
  store: { longitude?: Coordinate; latitude?: Coordinate } | null | undefined,
  setting: string | undefined = import.meta.env.VITE_MAP_CENTER,
): [number, number] {
  const stored = store ? pairOf(store.longitude, store.latitude) : null
  if (stored) return stored
  const parts = (setting ?? '').split(',')
  const configured = parts.length === 2 ? pairOf(parts[0], parts[1]) : null
  return configured ?? FALLBACK_MAP_CENTER
}
