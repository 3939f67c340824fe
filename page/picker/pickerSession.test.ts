import { describe, expect, it } from 'vitest';

import type { LoupeState } from './loupe';
import { type PickerBridge, PickerSession } from './pickerSession';
import type { PatchEntry } from './screen';

// A screen copy of colours v = x * 1000 + y for x, y in 0..99, nothing outside.
function colourAt(x: number, y: number): PatchEntry {
  return x >= 0 && y >= 0 && x < 100 && y < 100 ? x * 1000 + y : null;
}

function patchOf(x: number, y: number, r: number): PatchEntry[] {
  const out: PatchEntry[] = [];
  for (let dy = -r; dy <= r; dy++) for (let dx = -r; dx <= r; dx++) out.push(colourAt(x + dx, y + dy));
  return out;
}

interface Deferred {
  args: [number, number, number];
  resolve(entries: PatchEntry[]): void;
}

function fixture({
  ratio = 1,
  origin = { x: 0, y: 0 },
  held = false,
  pointer = (): Promise<{ x: number; y: number }> => Promise.resolve({ x: 0, y: 0 }),
} = {}) {
  const log: string[] = [];
  const frames: (() => void)[] = [];
  const pending: Deferred[] = [];
  const shown: LoupeState[] = [];
  const bridge: PickerBridge = {
    patch: (x, y, radius) => {
      log.push(`patch ${x},${y} r${radius}`);
      if (!held) return Promise.resolve(patchOf(x, y, radius));
      return new Promise((resolve) => pending.push({ args: [x, y, radius], resolve }));
    },
    sendColour: async (colour) => void log.push(`send ${colour}`),
    drop: async () => void log.push('drop'),
    closeWindow: async () => void log.push('close'),
    pointer,
  };
  const session = new PickerSession(origin, bridge, { showLoupe: (loupe) => shown.push(loupe) }, {
    requestFrame: (run) => frames.push(run),
    ratio: () => ratio,
  });
  const runFrames = async () => {
    for (const run of frames.splice(0)) run();
    await new Promise((resolve) => setTimeout(resolve, 0));
  };
  return { session, log, frames, pending, shown, runFrames };
}

describe('the picker window', () => {
  it('asks for one patch per animation frame, for the newest pointer position', async () => {
    const { session, log, frames, shown, runFrames } = fixture();
    session.move(1, 1);
    session.move(5, 6);
    session.move(10, 20);
    expect(frames.length).toBe(1);
    await runFrames();
    expect(log).toEqual(['patch 10,20 r4']);
    expect(shown).toEqual([{ x: 10, y: 20, colour: 10 * 1000 + 20 }]);
  });

  it('shows the loupe at once where the pointer already is, before it moves', async () => {
    // Screen (35, 67) with the copy at (5, 7) and a display at 150 %: client (20, 40).
    const { session, log, shown, runFrames } = fixture({ ratio: 1.5, origin: { x: 5, y: 7 }, pointer: async () => ({ x: 35, y: 67 }) });
    await session.start();
    await runFrames();
    expect(log).toEqual(['patch 35,67 r4']);
    expect(shown).toEqual([{ x: 20, y: 40, colour: 35 * 1000 + 67 }]);
  });

  it('lets a pointer move that comes while it asks where the pointer is win', async () => {
    let answer!: (at: { x: number; y: number }) => void;
    const { session, log, shown, runFrames } = fixture({ pointer: () => new Promise((resolve) => (answer = resolve)) });
    const starting = session.start();
    session.move(10, 20);
    answer({ x: 50, y: 50 });
    await starting;
    await runFrames();
    expect(log).toEqual(['patch 10,20 r4']);
    expect(shown.map((l) => [l.x, l.y])).toEqual([[10, 20]]);
  });

  it('waits for a move when the pointer cannot be asked for', async () => {
    const { session, frames } = fixture({ pointer: () => Promise.reject(new Error('no pointer')) });
    await session.start();
    expect(frames).toEqual([]);
  });

  it('clears its frame mark before the answer comes, and shows overlapping answers as they come', async () => {
    const { session, frames, pending, shown, runFrames } = fixture({ held: true });
    session.move(10, 10);
    await runFrames();
    session.move(20, 20);
    expect(frames.length).toBe(1);
    await runFrames();
    expect(pending.map((p) => p.args)).toEqual([[10, 10, 4], [20, 20, 4]]);
    pending[1]!.resolve(patchOf(20, 20, 4));
    pending[0]!.resolve(patchOf(10, 10, 4));
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(shown.map((l) => l.colour)).toEqual([20020, 10010]);
  });

  it('keeps the loupe as it is while the pointer is over a pixel outside the copy', async () => {
    const { session, shown, runFrames } = fixture({ origin: { x: -50, y: 0 } });
    session.move(10, 10); // screen (-40, 10)
    await runFrames();
    session.move(60, 10); // screen (10, 10)
    await runFrames();
    expect(shown).toEqual([{ x: 60, y: 10, colour: 10010 }]);
  });

  it('reads screen pixels at the display scale', async () => {
    const { session, log, runFrames } = fixture({ ratio: 1.5, origin: { x: 5, y: 7 } });
    session.move(10, 20);
    await runFrames();
    expect(log).toEqual(['patch 20,37 r4']);
  });

  it('sends the colour under a click, then drops the copy and closes', async () => {
    const { session, log } = fixture();
    await session.press(0, 0);
    await session.press(12, 34);
    expect(log).toEqual(['patch 0,0 r0', 'send #000000ff', 'drop', 'close', 'patch 12,34 r0', 'send #002f02ff', 'drop', 'close']);
  });

  it('sends nothing for a click outside the copy, and still drops it and closes', async () => {
    const { session, log } = fixture();
    await session.press(150, 5);
    expect(log).toEqual(['patch 150,5 r0', 'drop', 'close']);
  });

  it('closes after a finish without a colour, and even when a step fails', async () => {
    const log: string[] = [];
    const failing: PickerBridge = {
      patch: () => Promise.reject(new Error('gone')),
      sendColour: () => Promise.reject(new Error('no')),
      drop: () => Promise.reject(new Error('no')),
      closeWindow: async () => void log.push('close'),
      pointer: () => Promise.reject(new Error('no pointer')),
    };
    const session = new PickerSession({ x: 0, y: 0 }, failing, { showLoupe: () => undefined }, {
      requestFrame: () => undefined,
      ratio: () => 1,
    });
    await session.finish(0xff0000);
    await session.press(1, 1);
    expect(log).toEqual(['close', 'close']);
  });
});
