// When the Stage's next frame begins. At most one frame is asked for at a time, and a frame that
// took d ms to make is followed by d ms in which no frame that may wait is begun: a flood of
// edits from peers cannot keep the page's one thread drawing. A frame that may not wait (the
// user's own input, playback) is asked for at once.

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

export class FramePacer {
  private frameRequest = 0;
  private restTimer = 0;
  private restUntil = 0;

  /** `draw` makes the frame; `mayWait` says whether a frame asked for now may be held back. */
  constructor(
    private readonly draw: () => void,
    private readonly mayWait: () => boolean,
    private readonly clock: PacerClock = BROWSER,
  ) {}

  request(): void {
    if (this.frameRequest) return;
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
    this.frameRequest = this.clock.frame(() => this.run());
  }

  /** Makes the frame now, outside the pacing (tests ask for one this way). */
  run(): void {
    if (this.frameRequest) this.clock.cancelFrame(this.frameRequest);
    this.frameRequest = 0;
    const started = this.clock.now();
    this.draw();
    const ended = this.clock.now();
    this.restUntil = ended + (ended - started);
  }

  cancel(): void {
    if (this.frameRequest) this.clock.cancelFrame(this.frameRequest);
    if (this.restTimer) this.clock.cancelLater(this.restTimer);
    this.frameRequest = this.restTimer = 0;
  }
}
