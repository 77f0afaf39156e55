// Keeps the device sockets' reopening in hand. Every socket is opened within the current round
// and reopens itself, after a pause, only while that round lasts; `endRound()` (the sign-out)
// drops the pending reopenings and makes every socket of the round stop reopening when it closes.
// The devices store keeps one for all its sockets and hands it to the socket services
// (./notification-sockets.js, ./signalling.js).
export const REOPEN_DELAY_MS = 5000

export function createLinkKeeper() {
  let round = 0
  const timers = new Set()
  return {
    get round() {
      return round
    },
    isCurrent(ofRound) {
      return ofRound === round
    },
    // Runs `reopen` after the pause unless the round has ended by then.
    later(ofRound, reopen, delayMs = REOPEN_DELAY_MS) {
      if (ofRound !== round) return
      const timer = setTimeout(() => {
        timers.delete(timer)
        if (ofRound === round) reopen()
      }, delayMs)
      timers.add(timer)
    },
    endRound() {
      round += 1
      for (const timer of timers) clearTimeout(timer)
      timers.clear()
    },
  }
}
