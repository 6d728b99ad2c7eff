import { describe, expect, it } from 'vitest'
import type { EditorLine } from './purchaseEditorLines'
import { lineProblem, numberProblem, pharmacyBody, warehouseBody } from './purchaseEditorSave'

const good: EditorLine = {
  projectId: 1,
  projectName: '阿莫西林',
  spec: '0.25g',
  enterprise: '海正',
  purchaseUnit: '盒',
  num: 3,
  purchasePrice: 12.5,
}

describe('the save checks, first failing wins', () => {
  it('an order without a number is not sent', () => {
    expect(numberProblem('')).toEqual({ level: 'warning', message: '请先获取采购单编号' })
    expect(numberProblem('CG1')).toBeNull()
  })

  it.each([
    ['all filled', [good], false, null],
    [
      'drugs without spec are named together before any field',
      [good, { ...good, spec: '', projectName: '', productName: '甘草', num: '' }, { ...good, spec: ' ' }],
      false,
      '以下药材尚未维护规格，请先点击「维护」补全档案：甘草、阿莫西林',
    ],
    ['厂家 only in a Chinese-medicine store', [{ ...good, enterprise: '' }], false, null],
    [
      '厂家 first in a Chinese-medicine store',
      [{ ...good, enterprise: '', purchaseUnit: '' }],
      true,
      '第1行，厂家不能为空',
    ],
    [
      '采购单位 before 采购数量',
      [good, { ...good, purchaseUnit: '', num: '' }],
      false,
      '第2行，采购单位不能为空',
    ],
    [
      '采购数量 before 采购单价',
      [{ ...good, num: null, purchasePrice: '' }],
      false,
      '第1行，采购数量不能为空',
    ],
    ['采购单价', [{ ...good, purchasePrice: undefined }], false, '第1行，采购单价不能为空'],
  ] as const)('pharmacy: %s', (_, lines, chineseStore, message) => {
    const problem = lineProblem([...lines], { kind: 'pharmacy', chineseStore })
    expect(problem?.message ?? null).toBe(message)
    if (problem) expect(problem.level).toBe('error')
  })

  it.each([
    ['no spec check', [{ ...good, spec: '' }], null],
    [
      'a line without its drug, before any field',
      [good, { ...good, projectId: undefined, num: '' }],
      '第2行，药品不能为空',
    ],
    [
      '厂家 on a herb line only',
      [good, { ...good, enterprise: '', isChineseMedicine: 1 }],
      '第2行，厂家不能为空',
    ],
    ['厂家 not asked elsewhere', [{ ...good, enterprise: '', isChineseMedicine: 0 }], null],
    ['采购数量', [{ ...good, num: '' }], '第1行，采购数量不能为空'],
  ] as const)('warehouse: %s', (_, lines, message) => {
    expect(lineProblem([...lines], { kind: 'warehouse' })?.message ?? null).toBe(message)
  })
})

describe('the bodies', () => {
  const form = { merchantStoreId: 3, buyer: '张三', pharmacyWarehouseId: 4, supplierId: 5, remark: '' }

  it('pharmacy: dates by day at midnight, left out when empty; the id only when changing', () => {
    const line: EditorLine = {
      ...good,
      retailPrice: 20,
      batchNo: 'B1',
      startTime: '2025-11-02 08:00:00',
      validEndDate: '2027-11-01',
      endTime: '2020-01-01',
      billCode: 'SO1',
      totalPrice: 999,
    }
    const body = pharmacyBody(form, 'CG1', [line, { ...good, startTime: '', validEndDate: undefined }])
    expect(body).toEqual({
      ...form,
      purchaseOrderCode: 'CG1',
      pharmacyWarehouseType: 1,
      productList: [
        {
          projectId: 1,
          enterprise: '海正',
          purchaseUnit: '盒',
          num: 3,
          purchasePrice: 12.5,
          retailPrice: 20,
          batchNo: 'B1',
          startTime: '2025-11-02 00:00:00',
          endTime: '2027-11-01 00:00:00',
          billCode: 'SO1',
        },
        { projectId: 1, enterprise: '海正', purchaseUnit: '盒', num: 3, purchasePrice: 12.5 },
      ],
    })
    expect(pharmacyBody(form, 'CG1', [], 42).id).toBe(42)
  })

  it('warehouse: store kind 2 and the writable line fields; a loaded line keeps its batch and dates', () => {
    const body = warehouseBody({ ...form, id: 9 }, 'CG2', [
      { ...good, remark: 'r', batchNo: 'B7', validEndDate: '2027-01-01', retailPrice: 3 },
    ])
    expect(body).toEqual({
      id: 9,
      supplierId: 5,
      buyer: '张三',
      pharmacyWarehouseId: 4,
      remark: '',
      purchaseOrderCode: 'CG2',
      pharmacyWarehouseType: 2,
      productList: [
        {
          projectId: 1,
          enterprise: '海正',
          purchaseUnit: '盒',
          num: 3,
          purchasePrice: 12.5,
          remark: 'r',
          batchNo: 'B7',
          endTime: '2027-01-01 00:00:00',
        },
      ],
    })
  })
})
