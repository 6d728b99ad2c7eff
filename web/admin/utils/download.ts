import { exportFileName } from '@/admin/utils/grant'

export const XLSX_TYPE = 'application/vnd.openxmlformats-officedocument.spreadsheetml.sheet;charset=utf-8'

/** Saves a whole download answer through a temporary object URL and link, both removed at once. */
export function saveDownload(res: { data: Blob | BlobPart; headers: Record<string, string> }): string {
  const name = exportFileName(res.headers['content-disposition'])
  const blob = new Blob([res.data], { type: XLSX_TYPE })
  const url = URL.createObjectURL(blob)
  const link = document.createElement('a')
  link.href = url
  link.download = name
  document.body.appendChild(link)
  link.click()
  document.body.removeChild(link)
  URL.revokeObjectURL(url)
  return name
}
