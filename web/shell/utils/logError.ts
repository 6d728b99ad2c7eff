import type { AxiosError } from 'axios'

/** What the screens write to the console about a failed request. */
export interface LoggedFailure {
  message: string
  status?: number
  path?: string
}

/**
 * The test `axios.isAxiosError` makes, written out: the start-up script imports this file, and
 * importing axios for this one test would load the whole HTTP library before the first screen.
 */
function isAxiosError(error: unknown): error is AxiosError {
  return (
    typeof error === 'object' && error !== null && (error as { isAxiosError?: unknown }).isAxiosError === true
  )
}

/**
 * The loggable part of a failure: its message, the HTTP status and the request path. An axios error
 * carries the whole request configuration, headers with the login token included, so it is never logged
 * as it is; the query string is dropped too, as it may hold a patient's or a supplier's data.
 */
export function describeFailure(error: unknown): LoggedFailure {
  if (isAxiosError(error)) {
    const url = error.config?.url
    return {
      message: error.message,
      status: error.response?.status,
      path: typeof url === 'string' ? url.split('?')[0] : undefined,
    }
  }
  if (error instanceof Error) return { message: error.message }
  return { message: String(error) }
}

/** Logs a failed request of a screen under its tag, without the request configuration. */
export function logRequestError(tag: string, error: unknown): void {
  console.error(tag, describeFailure(error))
}
