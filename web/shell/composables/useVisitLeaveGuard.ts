// Leaving the station while a visit is open asks whether to park it first; 挂单并离开 leaves only
// after the save went through.
import { ElMessageBox } from 'element-plus'
import { onBeforeRouteLeave } from 'vue-router'

export interface LeaveQuestion {
  title: string
  confirmButtonText: string
}

// The charging desk asks the same under its own title and button (保存并离开).
export function useVisitLeaveGuard(
  isOpen: () => boolean,
  park: () => Promise<boolean>,
  question: LeaveQuestion = { title: '温馨提示', confirmButtonText: '挂单并离开' },
): void {
  onBeforeRouteLeave(async () => {
    if (!isOpen()) return true
    try {
      await ElMessageBox.confirm('请确认页面上是否有未保存数据?', question.title, {
        confirmButtonText: question.confirmButtonText,
        cancelButtonText: '直接离开',
        distinguishCancelAndClose: true,
        showClose: false,
        closeOnClickModal: false,
        closeOnPressEscape: false,
        // The hash router changes the hash while the question is open (a typed address, the
        // back button); the box must stay until the doctor answers.
        closeOnHashChange: false,
        type: 'warning',
      })
    } catch {
      return true
    }
    return park()
  })
}
