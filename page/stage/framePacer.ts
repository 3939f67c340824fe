// When the Stage's next frame begins. At most one frame is asked for at a time, and a frame that
// took d ms to make is followed by a rest in which no frame that may wait is begun: REST_SHARE × d,
// so that a flood of edits from peers keeps the page's one thread drawing a fifth of the time at
// most and the rest goes to taking the edits in; but no more than MOST_REST ms unless the frame
// itself took longer (then d, as before), as frames that come more seldom take in more at a time
// and, redrawing more, take longer: the edits keep showing some thirty times a second. A frame
// that may not wait (the user's own input, playback) is asked for at once.
//
// The engine runs a display frame's callbacks ahead of the messages already waiting for the
// page, so a frame that may wait gives them their turn first: it begins a task's turn later,
// and again while each turn had other work in it (peers' messages coming in), a few times at most.

export interface PacerClock {
  now(): number;
  frame(run: () => void): number;
  cancelFrame(handle: number): void;
  later(run: () => void, ms: number): number;
  cancelLater(handle: number): void;
}

const BROWSER: PacerClock = {
  now: () => performance.now(),
  frame: (run) => requestAnimationFrame(run),
  cancelFrame: (handle) => cancelAnimationFrame(handle),
  later: (run, ms) => window.setTimeout(run, ms),
  cancelLater: (handle) => clearTimeout(handle),
};

/** Turns a frame that may wait gives to waiting work at most. */
export const MOST_TURNS = 4;
/** A turn that took longer than this (ms) had other work in it. */
export const BUSY_TURN = 1;
/** After a frame, frames that may wait rest this many times as long as it took... */
export const REST_SHARE = 4;
/** ...but no longer than this (ms), or than the frame took when that was longer. */
export const MOST_REST = 20;

export class FramePacer {
  private frameRequest = 0;
  private turnTimer = 0;
  private restTimer = 0;
  private restUntil = 0;

  /** `draw` makes the frame; `mayWait` says whether a frame asked for now may be held back. */
  constructor(
    private readonly draw: () => void,
    private readonly mayWait: () => boolean,
    private readonly clock: PacerClock = BROWSER,
  ) {}

  request(): void {
    if (this.frameRequest || this.turnTimer) return;
    const rest = this.restUntil - this.clock.now();
    if (rest > 0 && this.mayWait()) {
      if (!this.restTimer) {
        this.restTimer = this.clock.later(() => {
          this.restTimer = 0;
          this.request();
        }, rest);
      }
      return;
    }
    if (this.restTimer) this.clock.cancelLater(this.restTimer);
    this.restTimer = 0;
    this.frameRequest = this.clock.frame(() => {
      this.frameRequest = 0;
      if (this.mayWait()) this.giveTurn(1);
      else this.run();
    });
  }

  private giveTurn(turn: number): void {
    const given = this.clock.now();
    this.turnTimer = this.clock.later(() => {
      this.turnTimer = 0;
      if (turn < MOST_TURNS && this.clock.now() - given > BUSY_TURN && this.mayWait()) this.giveTurn(turn + 1);
      else this.run();
    }, 0);
  }

  /** Makes the frame now, outside the pacing (tests ask for one this way). */
  run(): void {
    if (this.frameRequest) this.clock.cancelFrame(this.frameRequest);
    if (this.turnTimer) this.clock.cancelLater(this.turnTimer);
    this.frameRequest = this.turnTimer = 0;
    const started = this.clock.now();
    this.draw();
    const ended = this.clock.now();
    const took = ended - started;
    this.restUntil = ended + Math.max(took, Math.min(REST_SHARE * took, MOST_REST));
  }

  cancel(): void {
    if (this.frameRequest) this.clock.cancelFrame(this.frameRequest);
    if (this.restTimer) this.clock.cancelLater(this.restTimer);
    if (this.turnTimer) this.clock.cancelLater(this.turnTimer);
    this.frameRequest = this.restTimer = this.turnTimer = 0;
  }
}
