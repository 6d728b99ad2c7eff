/**
 * Start-up step 9: the one-off probe of the settlement assistant's WebSocket. The insurance channel
 * brings the probe; until then this hook does nothing. Start-up never waits for it.
 */
export function probeAssistantOnStartup(): void {}
