import { describe, expect, it } from 'vitest';

import { START_EDITING } from '../app/mainWindow';
import { newLayer } from '../model/document';
import { doc as documentWith } from '../model/testing/builders';
import type { Command, Layer } from '../model/types';
import type { Workspace } from '../workspace/workspace';
import { brushGesture, eraserGesture, fillClick, type StageContext } from './gestures';
import type { InkCanvas } from './inkCanvas';
import { stroke } from './testing/strokes';

const sample = (x: number, y: number) => ({ x, y, pressure: 0.5, time: 0 });

/** A Stage and main window stand-in that records what the gestures hand on. */
function stage(layers: Layer[], options: { frame?: number; refuse?: string } = {}) {
  const doc = documentWith(layers);
  const dispatched: Command[] = [];
  const toasts: string[] = [];
  const ink: string[] = [];
  const drops: boolean[] = [];
  const ws = {
    doc,
    editing: { ...START_EDITING, frame: options.frame ?? 0, brushSize: 6, brushColour: '#ff0000ff', fillColour: '#00ff00ff' },
    chosenLayers: [layers[0]!.id],
    dispatch(command: Command) {
      if (options.refuse) throw new Error(options.refuse);
      dispatched.push(command);
      return true;
    },
    toast: (text: string) => toasts.push(text),
  } as unknown as Workspace;
  const fakeInk = {
    dot: () => ink.push('dot'),
    segment: () => ink.push('segment'),
    clear: () => ink.push('clear'),
  } as unknown as InkCanvas;
  const ctx: StageContext = {
    ws: () => ws,
    view: () => ({ x: 0, y: 0, zoom: 2, turn: 0 }),
    setView: () => undefined,
    ink: fakeInk,
    toScreen: (x, y) => [x * 2, y * 2],
    scheduleRender: () => undefined,
    dropInk: (changed) => drops.push(changed),
  };
  return { ctx, dispatched, toasts, ink, drops };
}

describe('the brush gesture', () => {
  it('inks each sample at once and commits one addElement on a key frame', () => {
    const s = stage([newLayer('a', 'A', 'line', '#000000ff')]);
    const gesture = brushGesture(s.ctx, sample(1, 1), [2, 2], false)!;
    gesture.move([sample(2, 2), sample(3, 3)], [[4, 4], [6, 6]]);
    expect(s.ink).toEqual(['dot', 'segment', 'segment']);
    gesture.up();
    expect(s.dispatched).toHaveLength(1);
    const command = s.dispatched[0]!;
    expect(command.type).toBe('addElement');
    if (command.type !== 'addElement' || command.element.type !== 'stroke') throw new Error('not a stroke');
    expect(command.layerId).toBe('a');
    expect(command.element.style.color).toBe('#ff0000ff');
    expect(Array.from(command.element.points.filter((_, i) => i % 4 < 2))).toEqual([1, 1, 2, 2, 3, 3]);
    expect(s.drops).toEqual([true]);
  });

  it('makes the key frame first on a held frame', () => {
    const s = stage([newLayer('a', 'A', 'line', '#000000ff', [{ start: 0, duration: 5, elements: [] }])], { frame: 3 });
    const gesture = brushGesture(s.ctx, sample(1, 1), [2, 2], false)!;
    gesture.up();
    const command = s.dispatched[0]!;
    expect(command.type === 'batch' && command.commands.map((c) => c.type)).toEqual(['insertKeyframe', 'addElement']);
  });

  it('refuses on a locked layer with a toast, before any ink', () => {
    const s = stage([{ ...newLayer('a', 'A', 'line', '#000000ff'), locked: true }]);
    expect(brushGesture(s.ctx, sample(1, 1), [2, 2], false)).toBeNull();
    expect(s.toasts).toEqual(['"A" is locked: unlock it to draw on it.']);
    expect(s.ink).toEqual([]);
  });

  it("toasts the command's error and drops the ink at once", () => {
    const s = stage([newLayer('a', 'A', 'line', '#000000ff')], { refuse: 'No layer a' });
    brushGesture(s.ctx, sample(1, 1), [2, 2], false)!.up();
    expect(s.toasts).toEqual(['No layer a']);
    expect(s.drops).toEqual([false]);
  });
});

describe('the eraser gesture', () => {
  it('replaces the cell with the strokes it did not touch', () => {
    const keep = stroke('keep', [0, 50, 100, 50]);
    const gone = stroke('gone', [0, 0, 100, 0]);
    const s = stage([newLayer('a', 'A', 'line', '#000000ff', [{ start: 0, duration: 1, elements: [keep, gone] }])]);
    const gesture = eraserGesture(s.ctx, sample(50, -10), [100, -20])!;
    gesture.move([sample(50, 10)], [[100, 20]]);
    gesture.up();
    const command = s.dispatched[0]!;
    expect(command.type === 'replaceElements' && command.elements.map((e) => e.id)).toEqual(['keep']);
  });

  it('changes nothing when it touches nothing', () => {
    const s = stage([newLayer('a', 'A', 'line', '#000000ff', [{ start: 0, duration: 1, elements: [stroke('l', [0, 0, 10, 0])] }])]);
    eraserGesture(s.ctx, sample(50, 50), [100, 100])!.up();
    expect(s.dispatched).toEqual([]);
    expect(s.drops).toEqual([false]);
  });
});

describe('the fill click', () => {
  const ring = stroke('ring', [0, 0, 40, 0, 40, 40, 0, 40, 0, 0.5]);

  it('fills the closed line under the click in the fill colour', () => {
    const s = stage([newLayer('a', 'A', 'line', '#000000ff', [{ start: 0, duration: 1, elements: [ring] }])]);
    fillClick(s.ctx, sample(20, 20));
    const command = s.dispatched[0]!;
    if (command.type !== 'replaceElements') throw new Error('not a replace');
    expect(command.elements.map((e) => e.type)).toEqual(['shape', 'stroke']);
    expect(command.elements[0]!.type === 'shape' && command.elements[0]!.style.color).toBe('#00ff00ff');
  });

  it('says so when the click is not inside a closed line', () => {
    const s = stage([newLayer('a', 'A', 'line', '#000000ff', [{ start: 0, duration: 1, elements: [ring] }])]);
    fillClick(s.ctx, sample(80, 80));
    expect(s.dispatched).toEqual([]);
    expect(s.toasts).toEqual(['Click inside a closed line to fill it.']);
  });
});
