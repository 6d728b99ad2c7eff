// The desktop shell's internal page bridge, present only inside the native window.

export interface WebframeInternals {
  invoke<T = unknown>(cmd: string, args?: Record<string, unknown>): Promise<T>
  transformCallback(fn: (value: unknown) => void, once?: boolean): number
  unregisterCallback(id: number): void
}

export function bridgeInternals(): WebframeInternals | undefined {
  return (window as unknown as { __WEBFRAME_INTERNALS__?: WebframeInternals }).__WEBFRAME_INTERNALS__
}

/** Opens a URL with the system's handler through the opener command. */
export function openExternalUrl(url: string): Promise<unknown> {
  const bridge = bridgeInternals()
  if (!bridge) return Promise.reject(new Error('no desktop bridge'))
  return bridge.invoke('plugin:opener|open_url', { url })
}
