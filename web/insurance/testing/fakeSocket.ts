import type { SocketLike } from '@/insurance/api/medicalWS'

/** A socket the test opens, answers and closes by hand. */
export class FakeSocket implements SocketLike {
  static made: FakeSocket[] = []
  readyState = 0
  sent: any[] = []
  onopen: ((ev: any) => void) | null = null
  onmessage: ((ev: { data: any }) => void) | null = null
  onerror: ((ev: any) => void) | null = null
  onclose: ((ev: any) => void) | null = null
  constructor(public url: string) {
    FakeSocket.made.push(this)
  }
  send(data: string) {
    if (this.readyState !== 1) throw new Error('socket not open')
    this.sent.push(JSON.parse(data))
  }
  open() {
    this.readyState = 1
    this.onopen?.({})
  }
  fail() {
    this.onerror?.({ type: 'error' })
    this.drop()
  }
  drop() {
    this.readyState = 3
    this.onclose?.({})
  }
  close() {
    this.drop()
  }
  reply(frame: unknown) {
    this.onmessage?.({ data: typeof frame === 'string' ? frame : JSON.stringify(frame) })
  }
  last() {
    return this.sent[this.sent.length - 1]
  }
}

export const fakeFactory = (url: string) => new FakeSocket(url)
