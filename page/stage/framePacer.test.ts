import { describe, expect, it } from 'vitest';

import { BUSY_TURN, FramePacer, MOST_REST, MOST_TURNS, type PacerClock, REST_SHARE } from './framePacer';

/** A clock whose frames and timers run when the test says so. */
function fakeClock() {
  let time = 0;
  let next = 1;
  const frames = new Map<number, () => void>();
  const timers = new Map<number, { at: number; run: () => void }>();
  const clock: PacerClock = {
    now: () => time,
    frame: (run) => (frames.set(next, run), next++),
    cancelFrame: (handle) => void frames.delete(handle),
    later: (run, ms) => (timers.set(next, { at: time + ms, run }), next++),
    cancelLater: (handle) => void timers.delete(handle),
  };
  return {
    clock,
    frames,
    timers,
    /** Runs the frames asked for so far, as the display's next frame does, then the turns they give. */
    showFrame() {
      this.frameCallbacks();
      this.advance(0);
    },
    /** Runs the frames asked for so far, and nothing else. */
    frameCallbacks() {
      const due = [...frames.values()];
      frames.clear();
      for (const run of due) run();
    },
    advance(ms: number) {
      time += ms;
      for (const [handle, timer] of [...timers]) {
        if (timer.at <= time) {
          timers.delete(handle);
          timer.run();
        }
      }
    },
    spend(ms: number) {
      time += ms;
    },
  };
}

describe('the frame pacer', () => {
  function paced(mayWait = true) {
    const clock = fakeClock();
    let drawn = 0;
    const waits = { may: mayWait };
    const pacer = new FramePacer(
      () => {
        drawn++;
        clock.spend(10); // every frame takes 10 ms to make
      },
      () => waits.may,
      clock.clock,
    );
    return { clock, pacer, waits, drawn: () => drawn };
  }

  it('asks for one frame however often it is asked', () => {
    const { clock, pacer, drawn } = paced();
    pacer.request();
    pacer.request();
    pacer.request();
    expect(clock.frames.size).toBe(1);
    clock.showFrame();
    expect(drawn()).toBe(1);
  });

  it('rests after a frame, then draws what was asked for meanwhile once', () => {
    const { clock, pacer, drawn } = paced();
    pacer.request();
    clock.showFrame();
    pacer.request();
    pacer.request();
    expect(clock.frames.size).toBe(0);
    clock.advance(MOST_REST - 1); // frames of 10 ms rest this long
    expect(clock.frames.size).toBe(0);
    clock.advance(1);
    expect(clock.frames.size).toBe(1);
    clock.showFrame();
    expect(drawn()).toBe(2);
  });

  it('rests no longer than the most rest after a long frame, nor less than the frame took', () => {
    const cases: [took: number, rest: number][] = [
      [2, REST_SHARE * 2],
      [MOST_REST / 2, MOST_REST],
      [MOST_REST * 2, MOST_REST * 2],
    ];
    for (const [took, rest] of cases) {
      const clock = fakeClock();
      const pacer = new FramePacer(() => clock.spend(took), () => true, clock.clock);
      pacer.request();
      clock.showFrame();
      pacer.request();
      clock.advance(rest - 1);
      expect(clock.frames.size, `after a frame of ${took} ms`).toBe(0);
      clock.advance(1);
      expect(clock.frames.size, `after a frame of ${took} ms`).toBe(1);
    }
  });

  it('never holds back a frame that may not wait, and drops the rest it was waiting out', () => {
    const { clock, pacer, waits, drawn } = paced();
    pacer.request();
    clock.showFrame();
    pacer.request();
    expect(clock.timers.size).toBe(1);
    waits.may = false;
    pacer.request();
    expect(clock.frames.size).toBe(1);
    expect(clock.timers.size).toBe(0);
    clock.showFrame();
    expect(drawn()).toBe(2);
  });

  it('gives waiting work a turn before a frame that may wait, and none before one that may not', () => {
    const { clock, pacer, waits, drawn } = paced();
    pacer.request();
    clock.frameCallbacks();
    expect(drawn()).toBe(0);
    pacer.request(); // already on its way
    expect(clock.frames.size).toBe(0);
    clock.advance(0); // the turn came back at once: nothing was waiting
    expect(drawn()).toBe(1);
    clock.advance(MOST_REST); // rested
    waits.may = false;
    pacer.request();
    clock.frameCallbacks();
    expect(drawn()).toBe(2);
  });

  it('gives more turns while each has other work in it, a few at most', () => {
    const { clock, pacer, drawn } = paced();
    pacer.request();
    clock.frameCallbacks();
    for (let turn = 1; turn < MOST_TURNS; turn++) {
      clock.spend(BUSY_TURN + 1); // a message taken in during the turn
      clock.advance(0);
      expect(drawn(), `after turn ${turn}`).toBe(0);
    }
    clock.spend(BUSY_TURN + 1);
    clock.advance(0);
    expect(drawn()).toBe(1);
  });

  it('asks for nothing more once cancelled', () => {
    const { clock, pacer, drawn } = paced();
    pacer.request();
    clock.showFrame();
    pacer.request();
    pacer.cancel();
    clock.advance(50);
    clock.showFrame();
    expect(drawn()).toBe(1);
    // Cancelled while it gives waiting work its turn.
    pacer.request();
    clock.frameCallbacks();
    pacer.cancel();
    clock.advance(50);
    expect(drawn()).toBe(1);
  });
});
