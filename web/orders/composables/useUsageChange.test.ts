import { describe, expect, it, vi } from 'vitest'

vi.mock('@/orders/api/clinical', () => ({}))
vi.mock('@/pharmacy/api/pharmacy', () => ({}))

import { useUsageChange } from './useUsageChange'

const host = { isNurse: () => false, detail: () => ({ patientId: 3 }), reloadToBottom: vi.fn() }

describe('the update body of a changed drug', () => {
  it('sends the stock record as the number it is and the entrust only when one was typed', () => {
    const { drugUpdateBody } = useUsageChange(host)
    const changed = {
      id: 5,
      inventoryId: '211',
      dose: '0.5',
      count: 6,
      price: 0.55,
      skin: 0,
      approach: '口服',
    }
    const body = drugUpdateBody({ ...changed, entrust: '' })
    expect(body).toMatchObject({ id: 5, inventoryId: 211, dose: 0.5, count: 6, approach: '口服' })
    expect(body).not.toHaveProperty('entrust')
    expect(drugUpdateBody({ ...changed, entrust: '饭后服用' }).entrust).toBe('饭后服用')
    expect(drugUpdateBody({ ...changed, inventoryId: '' })).not.toHaveProperty('inventoryId')
  })
})
