// The parts of the map service's library that the map picker uses. The service's script is loaded
// by the page's start-up and leaves the library on window.AMap; without it the picker shows no map.

/** The place the picker hands back. */
export interface MapPlace {
  pname: string
  cityname: string
  adname: string
  address: string
  location?: [number, number]
  name?: string
}

/** A point of interest of a place search. */
export interface Poi {
  name: string
  pname: string
  cityname: string
  adname: string
  address: string
  location: { lng: number; lat: number }
}

export interface MapClick {
  lnglat: { getLng(): number; getLat(): number }
}

export interface MapView {
  clearMap(): void
  setZoom(zoom: number): void
  on(event: 'click', handler: (e: MapClick) => void): void
}

export interface GeocodeAnswer {
  info?: string
  regeocode: {
    addressComponent: { province: string; city: string; district: string }
    formattedAddress: string
  }
}

export interface PlaceSearchAnswer {
  poiList?: { pois?: Poi[] }
}

export interface MapLibrary {
  Map: new (
    container: string,
    options: { zoom: number; center: [number, number]; resizeEnable: boolean },
  ) => MapView
  Marker: new (options: { position: [number, number]; title?: string; map: MapView | null }) => unknown
  Geocoder: new (options: { radius: number }) => {
    getAddress(at: [number, number], done: (status: string, answer: GeocodeAnswer) => void): void
  }
  PlaceSearch: new (options: { map: MapView | null }) => {
    search(text: string, done: (status: string, answer: PlaceSearchAnswer) => void): void
  }
  plugin(names: string[], ready: () => void): void
}

export function mapLibrary(): MapLibrary | undefined {
  return (window as unknown as { AMap?: MapLibrary }).AMap
}
