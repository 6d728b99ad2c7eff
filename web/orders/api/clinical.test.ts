import { beforeEach, describe, expect, it, vi } from 'vitest'
import axios from 'axios'

vi.mock('@/shell/router', () => ({ router: { push: vi.fn() } }))

import { apiClient } from '@/shell/api/client'
import * as clinical from './clinical'

const sent = vi.hoisted(() => [] as { method: string; url: string; body: unknown }[])
const answer = { code: 500, message: '病区不存在', result: null }

// Records each request instead of sending it and answers a failure, which the calls hand back as is.
beforeEach(() => {
  sent.length = 0
  apiClient.defaults.adapter = async (config) => {
    sent.push({
      method: String(config.method).toUpperCase(),
      url: axios.getUri(config).replace(/^https?:\/\/[^/]+\/inpatient-api\/v1\/inpatient\//, ''),
      body: typeof config.data === 'string' ? JSON.parse(config.data) : config.data,
    })
    return { data: answer, status: 200, statusText: 'OK', headers: {}, config }
  }
})

describe('clinical calls', () => {
  it.each([
    [
      () => clinical.deleteDiagnosis(4, 9),
      'POST',
      'doctorStation/diagnosis/delete/4?admissionId=9',
      undefined,
    ],
    [
      () => clinical.addDiagnosisBatch({ admissionId: 9, diagCategory: 1 }, [{ diagName: 'A' }]),
      'POST',
      'doctorStation/diagnosis/addBatch?admissionId=9&diagCategory=1&diagStage=2',
      { list: [{ diagName: 'A' }] },
    ],
    [() => clinical.getNursingStationDetail('1/2'), 'GET', 'nursingStation/1%2F2', undefined],
    [() => clinical.getWardsByDept(3), 'GET', 'nursingStation/getWard/3', undefined],
    [() => clinical.ungroupOrder(5), 'POST', 'doctorStation/ungroup?orderId=5', undefined],
    [() => clinical.groupOrders([1, 2]), 'POST', 'doctorStation/group', [1, 2]],
    [() => clinical.updateTemperatureRecord(8, { a: 1 }), 'PUT', 'nursingStation/temperature/8', { a: 1 }],
    [() => clinical.deleteTemperatureRecord(8), 'DELETE', 'nursingStation/temperature/8', undefined],
    [
      () => clinical.stopOrders({ orderIds: [1], stopTime: 't' }),
      'POST',
      'nursingStation/order/stop',
      {
        orderIds: [1],
        stopTime: 't',
      },
    ],
  ])('call %#', async (call, method, url, body) => {
    await expect(call()).resolves.toEqual(answer)
    expect(sent).toEqual([{ method, url, body }])
  })
})

describe('normalizeDiagnosisAll', () => {
  it('reads the three shapes', () => {
    const a = { diagName: 'A' }
    expect(clinical.normalizeDiagnosisAll({ westernList: [a] })).toEqual({
      record: null,
      westernList: [a],
      chineseList: [],
      operationList: [],
      nursingList: [],
    })
    expect(
      clinical.normalizeDiagnosisAll({
        record: { id: 1 },
        western: { list: [a] },
        chinese: {},
        operations: [a],
      }),
    ).toEqual({ record: { id: 1 }, westernList: [a], chineseList: [], operationList: [a], nursingList: [] })
    expect(clinical.normalizeDiagnosisAll({ western: [a], nursingList: [a] })).toMatchObject({
      record: null,
      westernList: [a],
      nursingList: [a],
    })
    expect(clinical.normalizeDiagnosisAll(null).westernList).toEqual([])
  })
})
