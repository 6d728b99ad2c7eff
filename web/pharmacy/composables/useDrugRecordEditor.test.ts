import { describe, expect, it } from 'vitest'
import { catalogueToRecord, libraryEntryToRecord, scannedCode } from './useDrugRecordEditor'

describe('record editor transfers', () => {
  const row = {
    id: 99,
    productName: '阿莫西林胶囊',
    maxUnit: '盒',
    num: 24,
    minUnit: '粒',
    spec: '0.25g',
    approval: '国药准字H1',
    updatedAt: 'x',
  }

  it.each([
    ['WESTERN_MEDICINE', 0],
    ['CHINESE_PATENT_MEDICINE', 0],
    ['CHINESE_MEDICINE_DECOCTION_PIECES', 1],
    ['TRADITIONAL_CHINESE_MEDICINE_FORMULA', 1],
  ])('a catalogue pick for %s sets split %i', (projectType, split) => {
    expect(catalogueToRecord(row, projectType).split).toBe(split)
  })

  it('a catalogue pick renames the row and never brings its own id', () => {
    const record = catalogueToRecord(row, 'WESTERN_MEDICINE')
    expect(record).toEqual({
      projectName: '阿莫西林胶囊',
      unit: '盒',
      minConversion: 24,
      minUnit: '粒',
      spec: '0.25g',
      approval: '国药准字H1',
      status: 1,
      split: 0,
    })
  })

  it('a library entry drops its stamps and renames four fields', () => {
    const entry = {
      id: 5,
      updatedAt: 't',
      updatedBy: 'u',
      name: '通用',
      manuName: '厂',
      storage: '阴凉',
      trademark: '商',
    }
    expect(libraryEntryToRecord(entry)).toEqual({
      name: '通用',
      manuName: '厂',
      storage: '阴凉',
      trademark: '商',
      projectName: '通用',
      enterprise: '厂',
      storageCondition: '阴凉',
      productName: '商',
    })
    expect(libraryEntryToRecord({ approval: 'A' })).toEqual({ approval: 'A' })
  })

  it.each([
    ['6901234567892\n', '6901234567892'],
    ['6901234567892\r\n', '6901234567892'],
    ['\n', ''],
    ['690123', undefined],
  ])('barcode text %j gives the code %j', (text, code) => {
    expect(scannedCode(text)).toBe(code)
  })
})
