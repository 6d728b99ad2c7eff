import { AxiosError, AxiosHeaders } from 'axios'
import { expect, it, vi } from 'vitest'
import { describeFailure, logRequestError } from './logError'

it('a failed request is logged by message, status and path, never with its headers or query', () => {
  const config = {
    url: '/goods-api/v1/stock/in/save?id=1',
    headers: new AxiosHeaders({ Authorization: 'Bearer s3cret' }),
  }
  const error = new AxiosError('Request failed with status code 500', 'ERR_BAD_RESPONSE', config, null, {
    status: 500,
    statusText: '',
    headers: {},
    config,
    data: {},
  })
  const spy = vi.spyOn(console, 'error').mockImplementation(() => undefined)
  logRequestError('[StockIn]', error)
  expect(spy).toHaveBeenCalledWith('[StockIn]', {
    message: 'Request failed with status code 500',
    status: 500,
    path: '/goods-api/v1/stock/in/save',
  })
  expect(JSON.stringify(spy.mock.calls)).not.toContain('s3cret')
  spy.mockRestore()
})

it('anything but an axios error is logged by its message alone', () => {
  expect(describeFailure(new Error('boom'))).toEqual({ message: 'boom' })
  expect(describeFailure({ isAxiosError: false, message: 'x', config: { url: '/a?b=1' } })).toEqual({
    message: '[object Object]',
  })
  expect(describeFailure('timeout')).toEqual({ message: 'timeout' })
  expect(describeFailure(null)).toEqual({ message: 'null' })
})
