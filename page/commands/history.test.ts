import { describe, expect, it } from 'vitest';
import { doc, layer, library, spans, stroke, symbol } from '../model/testing/builders';
import type { Command, Document, Element } from '../model/types';
import { applyCommand } from './apply';
import { changesBetween } from './changes';
import { History } from './history';

function start(): Document {
  return doc([layer('L', 'line', spans([2, 2], [[stroke('a')], []])), layer('M', 'line', spans([4]))], {
    library: library(symbol('S', [layer('SL', 'line', spans([1]))])),
  });
}

const moved = (id: string, x: number): Element => stroke(id, [x, 0, 1, 0, x + 1, 1, 1, 1]);
const add = (layerId: string, frame: number, element: Element): Command => ({ type: 'addElement', layerId, frame, element });
const replace = (layerId: string, frame: number, elements: Element[]): Command => ({ type: 'replaceElements', layerId, frame, elements });

function undo(history: History): void {
  const plan = history.undoing()!;
  history.doc = applyCommand(history.doc, plan.command);
  history.undone();
}

function redo(history: History): void {
  const plan = history.redoing()!;
  history.doc = applyCommand(history.doc, plan.command);
  history.redone();
}

describe('change records', () => {
  const cases: [string, Command, string[]][] = [
    ['an element changed in place', replace('L', 0, [moved('a', 5)]), ['element']],
    ['an element added', add('L', 0, stroke('b')), ['span']],
    ['a frame inserted', { type: 'insertFrame', layerId: 'L', frame: 0 }, ['spans']],
    ['a layer renamed', { type: 'renameLayer', layerId: 'M', name: 'Other' }, ['layerFields']],
    ['a layer added', { type: 'addLayer', layer: { id: 'N', name: 'N', kind: 'line' } }, ['layer', 'layers']],
    ['a layer added in a symbol', { type: 'addLayer', symbolId: 'S', layer: { id: 'N', name: 'N', kind: 'line' } }, ['layer', 'layers']],
    ['a sound added', { type: 'addSound', sound: { id: 's', name: 's', format: 'wav', data: new Uint8Array(1) } }, ['sound']],
  ];
  it.each(cases)('%s', (_name, command, kinds) => {
    const before = start();
    expect(changesBetween(before, applyCommand(before, command)).map((c) => c.kind)).toEqual(kinds);
  });

  it('leaves stored views out', () => {
    const before = start();
    const after = applyCommand(before, { type: 'setSceneView', symbolId: null, view: { frame: 1, layers: [], scroll: 0, onion: 0, loop: 0, multi: 0 } });
    expect(changesBetween(before, after)).toEqual([]);
  });
});

describe('History', () => {
  it('undoes and redoes every kind of change back to equal documents', () => {
    const commands: Command[] = [
      add('L', 0, stroke('b')),
      replace('L', 0, [moved('a', 3), stroke('b')]),
      { type: 'insertFrame', layerId: 'M', frame: 1, count: 2 },
      { type: 'addLayer', layer: { id: 'N', name: 'N', kind: 'audio' }, index: 1 },
      { type: 'renameLayer', layerId: 'L', name: 'Ink' },
      { type: 'addSound', sound: { id: 's', name: 's', format: 'wav', data: new Uint8Array(1) } },
      { type: 'setSound', layerId: 'N', frame: 1, soundId: 's' },
    ];
    const history = new History(start());
    const docs = [history.doc];
    for (const command of commands) {
      expect(history.dispatch(command)).toBe(true);
      docs.push(history.doc);
    }
    for (let i = commands.length - 1; i >= 0; i--) {
      undo(history);
      expect(history.doc).toEqual(docs[i]);
    }
    expect(history.canUndo).toBe(false);
    for (let i = 1; i <= commands.length; i++) {
      redo(history);
      expect(history.doc).toEqual(docs[i]);
    }
    expect(history.canRedo).toBe(false);
  });

  it('gathers a drag under one join key into one step worked out from its start', () => {
    const history = new History(start());
    const first = history.doc;
    for (let x = 1; x <= 5; x++) history.dispatch(replace('L', 0, [moved('a', x)]), 'drag');
    history.dispatch(add('M', 0, stroke('z')));
    history.dispatch(replace('L', 0, [moved('a', 9)]), 'drag'); // another gesture: a step of its own
    undo(history);
    undo(history);
    undo(history);
    expect(history.doc).toEqual(first);
    expect(history.canUndo).toBe(false);
  });

  it('drops the step of a drag that comes back to where it began', () => {
    const history = new History(start());
    const original = history.doc.root.layers[0]!.spans[0]!.elements;
    history.dispatch(replace('L', 0, [moved('a', 4)]), 'drag');
    expect(history.record(history.doc, applyCommand(history.doc, replace('L', 0, [...original])), 'drag')).toBeNull();
    expect(history.canUndo).toBe(false);
  });

  it('keeps no document in a step once later edits no longer gather into it', () => {
    const history = new History(start());
    const before = history.doc;
    const after = applyCommand(before, add('L', 0, stroke('b')));
    const entry = history.record(before, after, 'draw')!;
    history.doc = after;
    history.dispatch(add('M', 0, stroke('c')));
    // Whatever the entry still reaches, the document it began from and that document's lists are not among it.
    const reached = new Set<unknown>();
    const stack: unknown[] = [entry];
    while (stack.length > 0) {
      const item = stack.pop();
      if (typeof item !== 'object' || item === null || reached.has(item)) continue;
      reached.add(item);
      stack.push(...Object.values(item));
    }
    expect(reached.has(before)).toBe(false);
    expect(reached.has(before.root.layers)).toBe(false);
    expect(reached.has(before.root.layers[0]!.spans)).toBe(false);
    undo(history);
    undo(history);
    expect(history.doc).toEqual(before);
  });

  it('closes the open entry on undo and adopt', () => {
    const history = new History(start());
    history.dispatch(replace('L', 0, [moved('a', 1)]), 'drag');
    history.adopt(history.doc);
    history.dispatch(replace('L', 0, [moved('a', 2)]), 'drag');
    undo(history);
    expect(history.canUndo).toBe(true);
  });

  it('a new edit clears the redo stack; nothing changed is no step', () => {
    const history = new History(start());
    history.dispatch(add('L', 0, stroke('b')));
    undo(history);
    expect(history.canRedo).toBe(true);
    expect(history.dispatch({ type: 'insertKeyframe', layerId: 'L', frame: 0 })).toBe(false);
    expect(history.canRedo).toBe(true);
    history.dispatch(add('M', 0, stroke('c')));
    expect(history.canRedo).toBe(false);
  });

  it('takes a stored view without a step', () => {
    const history = new History(start());
    const view = { frame: 1, layers: [], scroll: 0, onion: 0, loop: 0, multi: 0 };
    expect(history.dispatch({ type: 'setSceneView', symbolId: null, view })).toBe(false);
    expect(history.doc.view).toEqual(view);
    expect(history.canUndo).toBe(false);
  });

  it('lets undo keep what others changed elsewhere and names what it overwrites', () => {
    const history = new History(start());
    history.dispatch(replace('L', 0, [moved('a', 7)]));
    // A peer edits another layer and then the same element.
    history.adopt(applyCommand(history.doc, add('M', 0, stroke('p'))));
    let plan = history.undoing()!;
    expect(plan.overwrites).toEqual([]);
    const undone = applyCommand(history.doc, plan.command);
    expect(undone.root.layers[0]!.spans[0]!.elements).toEqual([stroke('a')]);
    expect(undone.root.layers[1]!.spans[0]!.elements.map((e) => e.id)).toEqual(['p']);

    history.adopt(applyCommand(history.doc, replace('L', 0, [moved('a', 8)])));
    plan = history.undoing()!;
    expect(plan.overwrites.map((c) => c.kind)).toEqual(['element']);
  });

  it('redoing names overwrites against the state undo left', () => {
    const history = new History(start());
    history.dispatch({ type: 'renameLayer', layerId: 'M', name: 'Mine' });
    undo(history);
    history.adopt(applyCommand(history.doc, { type: 'renameLayer', layerId: 'M', name: 'Theirs' }));
    expect(history.redoing()!.overwrites.map((c) => c.kind)).toEqual(['layerFields']);
  });

  it('drop removes an entry from either stack', () => {
    const history = new History(start());
    history.dispatch(add('L', 0, stroke('b')));
    const entry = history.record(history.doc, applyCommand(history.doc, add('M', 0, stroke('c'))))!;
    history.drop(entry);
    expect(history.undoing()!.command.puts.map((p) => p.kind)).toEqual(['span']);
    undo(history);
    expect(history.canUndo).toBe(false);
  });
});
