// The local DRG view service: an outside program on this machine, reached by plain requests that
// carry none of the business server's identity headers.
export const DRG_VIEW_BASE = 'http://127.0.0.1:18888'
