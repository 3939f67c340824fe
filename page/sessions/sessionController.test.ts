import { afterEach, describe, expect, it, vi } from 'vitest';
import { sameValue } from '../model/sameValue';
import { doc, layer, library, spans, stroke, symbol } from '../model/testing/builders';
import { toWire } from '../bridge/wire';
import { applyCommand, type History } from '../commands';
import type { Command, Document } from '../model/types';
import { STALE_WHY } from './hostDecision';
import { PEER_COLOURS } from './people';
import { cannotToast, GUEST_CANNOT_LOAD, LOST_EDIT, LOST_UNDO, OUT_OF_STEP, overwriteQuestion, SYMBOL_REMOVED } from './sessionController';
import { FakeNetwork } from './testing/network';

function start(): Document {
  return doc([layer('L', 'line', spans([2, 3], [[stroke('a')], [stroke('b')]])), layer('M', 'line', spans([4]))], {
    library: library(symbol('S', [layer('SL', 'line', spans([2]))])),
  });
}

const draw = (layerId: string, id: string, frame = 0): Command => ({ type: 'addElement', layerId, frame, element: stroke(id) });
const ids = (d: Document, layerId: string) => d.root.layers.find((l) => l.id === layerId)!.spans.map((s) => s.elements.map((e) => e.id).join(','));

/** A host and `guests` guests who have all said hello and taken in the drawing. */
async function session(guests = 1) {
  const net = new FakeNetwork();
  const host = net.add(0, start(), 'Hana');
  await host.controller.startHosting();
  const joined = [];
  for (let i = 1; i <= guests; i++) {
    const guest = net.add(i, doc([]), `Guest ${i}`);
    await guest.controller.joinWithCode('127.0.0.1:47017/kkkk');
    joined.push(guest);
    net.deliver();
  }
  return { net, host, guests: joined };
}

afterEach(() => {
  vi.useRealTimers();
});

describe('joining', () => {
  it('gives the newcomer people, then the drawing, then the presences; colours by who is there', async () => {
    const net = new FakeNetwork();
    const host = net.add(0, start(), ' Hana ');
    await host.controller.startHosting();
    expect(host.controller.people).toEqual([{ peer: 0, name: 'Hana', colour: PEER_COLOURS[0] }]);
    expect(net.kinds()).toEqual([]); // nothing is sent to nobody
    const ann = net.add(1, doc([]), 'Ann');
    await ann.controller.joinWithCode('127.0.0.1:47017/kkkk');
    expect(ann.controller.session).toEqual({ role: 'guest', me: 1 });
    expect(ann.controller.people).toEqual([]);
    expect(net.kinds(0)).toEqual(['hello']);
    net.deliver(1);
    expect(net.kinds(1)).toEqual(['people', 'drawing', 'presence']);
    net.deliver();
    expect(ann.controller.people.map((p) => [p.name, p.colour])).toEqual([
      ['Hana', PEER_COLOURS[0]],
      ['Ann', PEER_COLOURS[1]],
    ]);
    expect(ann.window.current.doc).toEqual(host.window.current.doc);
    expect(ann.controller.mirror).not.toBeNull();
    const bo = net.add(2, doc([]), 'Bo');
    await bo.controller.joinWithCode('127.0.0.1:47017/kkkk');
    net.deliver();
    expect(bo.controller.people.map((p) => p.colour)).toEqual([...PEER_COLOURS.slice(0, 3)]);
    expect(ann.controller.people).toEqual(bo.controller.people);
  });

  it('takes no edits before the first drawing', async () => {
    const net = new FakeNetwork();
    const host = net.add(0, start(), 'Hana');
    await host.controller.startHosting();
    const ann = net.add(1, start(), 'Ann');
    await ann.controller.joinWithCode('127.0.0.1:47017/kkkk');
    expect(ann.controller.dispatch(draw('M', 'n'))).toBe(false);
    expect(net.kinds(0)).toEqual(['hello']);
  });

  it('refuses New and Open while a guest, with its toast', async () => {
    const { host, guests } = await session();
    expect(host.controller.refuseIfGuest()).toBe(false);
    expect(guests[0]!.controller.refuseIfGuest()).toBe(true);
    expect(guests[0]!.window.toasts).toEqual([GUEST_CANNOT_LOAD]);
  });
});

describe('edits', () => {
  it("a guest's stroke shows at once, reaches the host and comes back settled", async () => {
    const { net, host, guests } = await session(2);
    const [ann, bo] = guests as [NonNullable<(typeof guests)[0]>, NonNullable<(typeof guests)[0]>];
    expect(ann.controller.dispatch(draw('M', 'n'))).toBe(true);
    expect(ids(ann.window.current.doc, 'M')).toEqual(['n']);
    expect(ann.window.current.canUndo).toBe(true);
    expect(ann.controller.proposalEntries.size).toBe(1);
    net.deliver();
    for (const side of [host, ann, bo]) expect(ids(side.window.current.doc, 'M')).toEqual(['n']);
    expect(ann.controller.mirror!.pending).toEqual([]);
    expect(ann.controller.proposalEntries.size).toBe(0);
    expect(host.window.current.canUndo).toBe(false); // adopted, not the host's own step
    expect(bo.window.player).toEqual([draw('M', 'n'), { type: 'fitScenes' }]);
  });

  it("the host's edits go to every guest numbered; those that change nothing are not sent", async () => {
    const { net, host, guests } = await session();
    expect(host.controller.dispatch(draw('L', 'h'))).toBe(true);
    expect(host.controller.dispatch({ type: 'replaceElements', layerId: 'M', frame: 0, elements: [] })).toBe(false);
    expect(net.queue.map((p) => JSON.parse(p.body))).toMatchObject([{ kind: 'command', by: 0, at: 1 }]);
    net.deliver();
    expect(guests[0]!.window.current.doc).toEqual(host.window.current.doc);
  });

  it('an edit holding numbers JSON cannot carry leaves the same drawing on the host and its guests, and so does its undo', async () => {
    const { net, host, guests } = await session();
    const ann = guests[0]!;
    const odd = (id: string, layerId: string): Command => ({
      type: 'addElement',
      layerId,
      frame: 0,
      element: { ...stroke(id, [-0, NaN, 2, 0, Infinity, 1, 2, 16]), x: -0 } as never,
    });
    expect(host.controller.dispatch(odd('h', 'L'))).toBe(true);
    expect(ann.controller.dispatch(odd('g', 'M'))).toBe(true);
    net.deliver();
    const held = host.window.current.doc;
    expect(sameValue(ann.window.current.doc, held)).toBe(true);
    expect(sameValue(ann.controller.mirror!.confirmed, held)).toBe(true);
    const points = held.root.layers[0]!.spans[0]!.elements.find((e) => e.id === 'h')!;
    expect(Array.from((points as { points: Float32Array }).points)).toEqual([0, 0, 2, 0, 0, 1, 2, 16]);
    await host.controller.undoRedo('undo');
    await host.controller.undoRedo('redo');
    net.deliver();
    expect(sameValue(ann.window.current.doc, host.window.current.doc)).toBe(true);
  });

  it('outside a session the window keeps its own path', () => {
    const net = new FakeNetwork();
    const alone = net.add(0, start(), 'Hana');
    expect(alone.controller.dispatch(draw('L', 'h'))).toBeNull();
  });

  const joins: [string, string | undefined, boolean][] = [
    ['a plain edit is dropped from the history', undefined, false],
    ["a gesture's edit stays in it", 'drag-1', true],
  ];
  it.each(joins)('a stale proposal is refused: %s', async (_name, joinKey, kept) => {
    const { net, host, guests } = await session(2);
    const [ann, bo] = guests as [NonNullable<(typeof guests)[0]>, NonNullable<(typeof guests)[0]>];
    bo.controller.dispatch({ type: 'insertFrame', layerId: 'L', frame: 0 });
    ann.controller.dispatch(draw('L', 'n'), joinKey);
    // Bo's move reaches the host first; the host's refusal and the move reach Ann after.
    const fromAnn = net.queue.filter((p) => p.from === 1);
    net.queue.splice(0, net.queue.length, ...net.queue.filter((p) => p.from !== 1), ...fromAnn);
    net.deliver();
    expect(ann.window.toasts).toEqual([LOST_EDIT]);
    expect(ann.window.current.canUndo).toBe(kept);
    for (const side of [ann, bo]) expect(side.window.current.doc).toEqual(host.window.current.doc);
    expect(ids(host.window.current.doc, 'L')).toEqual(['a', 'b']);
  });

  it('the host refuses with the stale reason', async () => {
    const { net, host, guests } = await session(2);
    guests[1]!.controller.dispatch({ type: 'insertFrame', layerId: 'L', frame: 0 });
    net.deliver(1); // only Bo's proposal: Ann has not heard of it
    guests[0]!.controller.dispatch(draw('L', 'n'));
    net.holdFor(1);
    net.holdFor(2);
    net.deliver(1);
    expect(net.queue.map((p) => [p.to, JSON.parse(p.body)])).toContainEqual([1, { kind: 'refused', id: 1, why: STALE_WHY }]);
    expect(ids(host.window.current.doc, 'L')).toEqual(['a', 'b']);
  });

  it('a malformed proposal changes nothing on the host and is refused; the session goes on', async () => {
    const { net, host, guests } = await session();
    const before = host.window.current.doc;
    const bad = { type: 'addElement', layerId: 'M', frame: 0, element: { type: 'stroke', id: 'x', points: [1, 2, 3, 4], style: { color: 5 } } };
    host.controller.message(1, { kind: 'propose', id: 7, command: bad as unknown as Command, heard: 0 });
    expect(host.window.current.doc).toBe(before);
    expect(JSON.parse(net.queue[0]!.body)).toMatchObject({ kind: 'refused', id: 7 });
    net.queue.length = 0;
    guests[0]!.controller.dispatch(draw('M', 'n'));
    net.deliver();
    expect(ids(host.window.current.doc, 'M')).toEqual(['n']);
  });

  const lostInstance = { type: 'instance', id: 'i', symbolId: 'no such symbol', transform: { a: 1, b: 0, c: 0, d: 1, tx: 0, ty: 0 }, loop: 'loop', firstFrame: 0 };
  const unusable: [string, unknown, boolean][] = [
    ['malformed', { type: 'addElement', frame: 0, element: stroke('q') }, false],
    ['one that does not apply here', { type: 'addElement', layerId: 'Q', frame: 0, element: stroke('q') }, false],
    ['one that does not apply here, with an own edit waiting', { type: 'addElement', layerId: 'Q', frame: 0, element: stroke('q') }, true],
    ['one that would damage the drawing', { type: 'addElement', layerId: 'M', frame: 0, element: { type: 'blob', id: 'q' } }, false],
    ['one that would leave a drawing of no symbol, with an own edit waiting', { type: 'addElement', layerId: 'M', frame: 0, element: lostInstance }, true],
  ];
  it.each(unusable)("a guest given a host's command it cannot take in (%s) fetches the host's drawing again", async (_name, command, waiting) => {
    const { net, host, guests } = await session();
    const ann = guests[0]!;
    if (waiting) {
      // An own edit on its way: the host never answers it, the drawing sent again replaces it.
      ann.controller.dispatch(draw('L', 'w'));
      net.queue.length = 0;
    }
    // The host's drawing has moved on in a way this guest never heard of.
    host.window.current.dispatch({ type: 'addLayer', layer: { id: 'Q', name: 'Q', kind: 'line' } });
    ann.controller.message(0, { kind: 'command', by: 0, at: 1, command: command as Command });
    expect(ann.window.toasts).toEqual([OUT_OF_STEP]);
    expect(net.queue.map((p) => [p.to, JSON.parse(p.body)])).toEqual([[0, { kind: 'hello', name: 'Guest 1' }]]);
    // Until the drawing comes, nothing is taken in and nothing proposed.
    ann.controller.message(0, { kind: 'command', by: 0, at: 2, command: draw('M', 'h') });
    expect(ann.controller.dispatch(draw('M', 'n'))).toBe(false);
    net.deliver();
    expect(ann.window.current.doc).toEqual(host.window.current.doc);
    expect(ann.window.current.doc.root.layers.map((l) => l.id)).toContain('Q');
    expect(host.controller.people.map((p) => p.name)).toEqual(['Hana', 'Guest 1']);
    ann.controller.dispatch(draw('Q', 'n'));
    net.deliver();
    expect(ids(host.window.current.doc, 'Q')).toEqual(['n']);
    expect(ann.window.toasts).toEqual([OUT_OF_STEP]);
  });

  it("a guest whose own edit covered a host's damaging command in its view fetches the drawing again when that edit is refused", async () => {
    const { net, host, guests } = await session();
    const ann = guests[0]!;
    ann.controller.dispatch({ type: 'replaceElements', layerId: 'L', frame: 0, elements: [] });
    const own = (JSON.parse(net.queue[0]!.body) as { id: number }).id;
    net.queue.length = 0;
    // A host that applied a drawing of no symbol beneath the guest's edit, then refused the edit.
    ann.controller.message(0, { kind: 'command', by: 0, at: 1, command: { type: 'addElement', layerId: 'L', frame: 0, element: lostInstance as never } });
    expect(ids(ann.window.current.doc, 'L')).toEqual(['', 'b']);
    expect(ann.window.toasts).toEqual([]);
    ann.controller.message(0, { kind: 'refused', id: own, why: 'no' });
    expect(ann.window.toasts).toEqual([OUT_OF_STEP]);
    expect(net.queue.map((p) => [p.to, JSON.parse(p.body)])).toEqual([[0, { kind: 'hello', name: 'Guest 1' }]]);
    net.deliver();
    expect(ann.window.current.doc).toEqual(host.window.current.doc);
  });

  it("a guest given a host's drawing that would not open leaves, saying why", async () => {
    const { net, guests } = await session();
    const ann = guests[0]!;
    const leave = vi.spyOn((ann.controller as unknown as { link: { leaveSession(): Promise<void> } }).link, 'leaveSession');
    const before = ann.window.current.doc;
    net.queue.push({ from: 0, to: 1, body: JSON.stringify({ kind: 'drawing', at: 3, doc: { ...JSON.parse(JSON.stringify(toWire(before))), settings: { width: -1 } } }) });
    net.deliver();
    expect(ann.controller.session).toBeNull();
    expect(leave).toHaveBeenCalled();
    expect(ann.window.toasts).toEqual([expect.stringMatching(/^Left the Kivos session: the host's drawing cannot be opened here\. .+/)]);
    expect(ann.window.current.doc).toBe(before);
  });

  it('the symbol being edited removed by someone else sends the guest back to the master', async () => {
    const { net, host, guests } = await session();
    guests[0]!.window.scope = 'S';
    host.controller.dispatch({ type: 'restore', puts: [{ kind: 'symbol', id: 'S', value: null }] });
    net.deliver();
    expect(guests[0]!.window.scope).toBeNull();
    expect(guests[0]!.window.toasts).toEqual([SYMBOL_REMOVED]);
  });
});

describe('undo and redo', () => {
  it("a guest's undo goes to the host as a proposal and is settled", async () => {
    const { net, host, guests } = await session();
    const ann = guests[0]!;
    ann.controller.dispatch(draw('M', 'n'));
    net.deliver();
    await ann.controller.undoRedo('undo');
    expect(ann.window.current.canRedo).toBe(true);
    expect(ids(ann.window.current.doc, 'M')).toEqual(['']);
    expect(ann.controller.undoProposals.size).toBe(1);
    net.deliver();
    expect(ids(host.window.current.doc, 'M')).toEqual(['']);
    expect(ann.controller.undoProposals.size).toBe(0);
    await ann.controller.undoRedo('redo');
    net.deliver();
    expect(ids(host.window.current.doc, 'M')).toEqual(['n']);
    expect(ann.window.current.canUndo).toBe(true);
  });

  it('an undo lost to the host moving the frames moves the step back, with its toast', async () => {
    const { net, host, guests } = await session();
    const ann = guests[0]!;
    ann.controller.dispatch(draw('L', 'n'));
    net.deliver();
    await ann.controller.undoRedo('undo');
    host.controller.dispatch({ type: 'insertFrame', layerId: 'L', frame: 0 });
    net.deliver();
    expect(ann.window.toasts).toEqual([LOST_UNDO]);
    expect([ann.window.current.canUndo, ann.window.current.canRedo]).toEqual([true, false]);
    expect(ann.window.current.doc).toEqual(host.window.current.doc);
    expect(ids(host.window.current.doc, 'L')).toEqual(['a,n', 'b']);
  });

  it('asks before undoing what someone else changed since, and takes the plan again after', async () => {
    const { net, host, guests } = await session();
    const ann = guests[0]!;
    ann.controller.dispatch(draw('M', 'n'));
    net.deliver();
    host.controller.dispatch({ type: 'replaceElements', layerId: 'M', frame: 0, elements: [stroke('h')] });
    net.deliver();
    ann.window.answer = false;
    await ann.controller.undoRedo('undo');
    expect(ann.window.questions).toEqual([overwriteQuestion('undo').text]);
    expect(net.queue).toEqual([]);
    ann.window.answer = true;
    await ann.controller.undoRedo('undo');
    net.deliver();
    expect(ids(host.window.current.doc, 'M')).toEqual(['']);
    expect(overwriteQuestion('redo')).toEqual({
      text: 'Someone else has changed this since you did it. Redo it anyway? What they did to it will be lost.',
      okLabel: 'Redo anyway',
    });
  });

  it("the host's undo is sent as its restore and the player gets a snapshot", async () => {
    const { net, host, guests } = await session();
    host.controller.dispatch(draw('M', 'h'));
    net.deliver();
    host.window.player.length = 0;
    await host.controller.undoRedo('undo');
    expect(host.window.player).toEqual(['snapshot']);
    expect(JSON.parse(net.queue[0]!.body)).toMatchObject({ kind: 'command', by: 0, at: 2, command: { type: 'restore' } });
    net.deliver();
    expect(guests[0]!.window.current.doc).toEqual(host.window.current.doc);
  });

  it('outside a session an undo that no longer applies shows the toast and changes nothing', async () => {
    const net = new FakeNetwork();
    const alone = net.add(0, start(), 'Hana');
    alone.window.current.dispatch(draw('M', 'n'));
    alone.window.current.doc = { ...alone.window.current.doc, root: { layers: alone.window.current.doc.root.layers.filter((l) => l.id !== 'M') } };
    const before = alone.window.current.doc;
    await alone.controller.undoRedo('undo');
    expect(alone.window.toasts).toEqual([cannotToast('undo')]);
    expect(alone.window.current.doc).toBe(before);
    expect(alone.window.current.canUndo).toBe(true);
    expect(alone.window.questions).toEqual([]);
  });
});

describe('history after lost proposals', () => {
  type Node = ReturnType<FakeNetwork['add']>;
  const allStrokes = (d: Document) => d.root.layers.flatMap((l) => l.spans.flatMap((s) => s.elements.map((e) => e.id))).sort();
  /** The strokes the next redo would bring back, then those each undo takes away, to the bottom. */
  function historyOrder(ann: Node) {
    const history = ann.window.current;
    const redoPlan = history.redoing();
    const redo = redoPlan && allStrokes(applyCommand(history.doc, redoPlan.command)).filter((id) => !allStrokes(history.doc).includes(id));
    const undos: string[][] = [];
    for (let plan = history.undoing(); plan; plan = history.undoing()) {
      const after = applyCommand(history.doc, plan.command);
      undos.push(allStrokes(history.doc).filter((id) => !allStrokes(after).includes(id)));
      history.doc = after;
      history.undone();
    }
    return { redo, undos };
  }
  const insertOn = (...layers: string[]): Command => ({ type: 'batch', commands: layers.map((layerId) => ({ type: 'insertFrame', layerId, frame: 0 })) });

  // Ann has drawn e1 on L and e2 on M, both settled; then each case does its steps, the host
  // moving frames before Ann's proposals reach it.
  const cases: [string, (ann: Node, host: Node, net: FakeNetwork) => Promise<void>, { strokes: string[]; undos: string[][]; redo: string[] | null; toasts: string[] }][] = [
    [
      'one undo of two lost',
      async (ann, host) => {
        await ann.controller.undoRedo('undo');
        await ann.controller.undoRedo('undo');
        host.controller.dispatch(insertOn('M'));
      },
      { strokes: ['a', 'b', 'e2'], undos: [['e2']], redo: ['e1'], toasts: [LOST_UNDO] },
    ],
    [
      'two undos lost at once',
      async (ann, host) => {
        await ann.controller.undoRedo('undo');
        await ann.controller.undoRedo('undo');
        host.controller.dispatch(insertOn('L', 'M'));
      },
      { strokes: ['a', 'b', 'e1', 'e2'], undos: [['e2'], ['e1']], redo: null, toasts: [LOST_UNDO] },
    ],
    [
      'an undo lost after a new edit cleared the redo stack',
      async (ann, host) => {
        await ann.controller.undoRedo('undo');
        ann.controller.dispatch(draw('L', 'e3'));
        host.controller.dispatch(insertOn('M'));
      },
      { strokes: ['a', 'b', 'e1', 'e2', 'e3'], undos: [['e3'], ['e2'], ['e1']], redo: null, toasts: [LOST_UNDO] },
    ],
    [
      'a redo lost',
      async (ann, host, net) => {
        await ann.controller.undoRedo('undo');
        await ann.controller.undoRedo('undo');
        net.deliver();
        await ann.controller.undoRedo('redo');
        await ann.controller.undoRedo('redo');
        host.controller.dispatch(insertOn('L'));
      },
      { strokes: ['a', 'b', 'e2'], undos: [['e2']], redo: ['e1'], toasts: [LOST_UNDO] },
    ],
    [
      'an edit and its undo lost together',
      async (ann, host) => {
        ann.controller.dispatch(draw('L', 'e3'));
        await ann.controller.undoRedo('undo');
        host.controller.dispatch(insertOn('L'));
      },
      { strokes: ['a', 'b', 'e1', 'e2'], undos: [['e2'], ['e1']], redo: null, toasts: [LOST_UNDO] },
    ],
    [
      'an edit refused, and the one that needed it dropped by the replay then refused',
      async (ann, host) => {
        ann.controller.dispatch({ type: 'batch', commands: [{ type: 'insertFrame', layerId: 'L', frame: 0 }, { type: 'addLayer', layer: { id: 'N', name: 'N', kind: 'line' } }] });
        ann.controller.dispatch(draw('N', 'e3'));
        host.controller.dispatch(insertOn('L'));
      },
      { strokes: ['a', 'b', 'e1', 'e2'], undos: [['e2'], ['e1']], redo: null, toasts: [LOST_EDIT] },
    ],
  ];
  it.each(cases)('%s', async (_name, steps, expected) => {
    const { net, host, guests } = await session();
    const ann = guests[0]!;
    ann.controller.dispatch(draw('L', 'e1'));
    ann.controller.dispatch(draw('M', 'e2'));
    net.deliver();
    await steps(ann, host, net);
    net.deliver();
    expect(ann.window.toasts).toEqual(expected.toasts);
    expect(ann.window.current.doc).toEqual(host.window.current.doc);
    expect(allStrokes(ann.window.current.doc)).toEqual(expected.strokes);
    expect([ann.controller.proposalEntries.size, ann.controller.undoProposals.size]).toEqual([0, 0]);
    expect(historyOrder(ann)).toEqual({ undos: expected.undos, redo: expected.redo });
  });
});

describe('drawings, leaving and the end', () => {
  it("the host's new drawing replaces every guest's, its history and pending proposals without a toast", async () => {
    const { net, host, guests } = await session();
    const ann = guests[0]!;
    ann.controller.dispatch(draw('M', 'n'));
    net.holdFor(0);
    host.window.loadDrawing(doc([layer('Z')]));
    host.controller.drawingLoaded();
    net.deliver();
    expect(ann.window.current.doc).toEqual(host.window.current.doc);
    expect([ann.window.current.canUndo, ann.controller.mirror!.pending, ann.controller.proposalEntries.size, ann.window.toasts]).toEqual([false, [], 0, []]);
  });

  it("a guest's leaving is told to the others, with a toast only when it had said hello", async () => {
    const { net, host, guests } = await session(2);
    host.controller.left(1);
    expect(host.window.toasts).toEqual(['Guest 1 left.']);
    host.controller.left(9);
    expect(host.window.toasts).toEqual(['Guest 1 left.']);
    expect(net.kinds(2)).toEqual(['people', 'people']);
    net.deliver();
    expect(guests[1]!.controller.people.map((p) => p.peer)).toEqual([0, 2]);
  });

  it('the host going away ends the session for the guest without leaving the native one', async () => {
    const { guests } = await session();
    const ann = guests[0]!;
    const leave = vi.spyOn((ann.controller as unknown as { link: { leaveSession(): Promise<void> } }).link, 'leaveSession');
    ann.controller.closed('the host went away');
    expect(ann.window.toasts).toEqual(['Kivos ended: the host went away.']);
    expect([ann.controller.session, ann.controller.people, ann.controller.mirror, ann.window.cursors]).toEqual([null, [], null, []]);
    expect(leave).not.toHaveBeenCalled();
  });
});

describe('presence', () => {
  it('sends at most one presence per 50 ms, always the latest, and nothing for a gone while off', async () => {
    vi.useFakeTimers();
    const { net, guests } = await session();
    const ann = guests[0]!;
    vi.advanceTimersByTime(100);
    net.queue.length = 0;
    ann.controller.notePointer(null);
    vi.advanceTimersByTime(100);
    expect(net.queue).toEqual([]);
    for (let i = 0; i < 10; i++) ann.controller.notePointer([i, i * 2]);
    vi.advanceTimersByTime(49);
    expect(net.queue).toEqual([]);
    vi.advanceTimersByTime(1);
    expect(net.queue.map((p) => JSON.parse(p.body))).toEqual([{ kind: 'presence', at: { x: 9, y: 18, on: true, frame: 0, scope: null } }]);
    net.queue.length = 0;
    for (let t = 0; t < 1000; t += 5) {
      ann.controller.notePointer([t, 0]);
      vi.advanceTimersByTime(5);
    }
    expect(net.queue.length).toBe(20);
  });

  it("relays each guest's presence at most once per 50 ms, the latest, and keeps names short", async () => {
    vi.useFakeTimers();
    const { net, host } = await session(2);
    vi.advanceTimersByTime(100);
    net.queue.length = 0;
    host.controller.message(1, { kind: 'hello', name: ` ${'n'.repeat(1_000_000)} ` });
    expect(host.controller.people.map((p) => p.name)).toEqual(['Hana', 'Guest 2', 'n'.repeat(24)]);
    net.queue.length = 0;
    const at = (x: number) => ({ x, y: 0, on: true, frame: 0, scope: null });
    for (let t = 0; t < 1000; t++) {
      host.controller.message(1, { kind: 'presence', at: at(t) });
      host.controller.message(2, { kind: 'presence', at: at(-t) });
      if (t % 10 === 9) vi.advanceTimersByTime(1);
    }
    vi.advanceTimersByTime(50);
    const to2 = net.queue.filter((p) => p.to === 2).map((p) => JSON.parse(p.body));
    expect(to2.every((m) => m.kind === 'presence')).toBe(true);
    // 100 ms of flooding from each: a few relays of each guest, each guest's last one last.
    for (const [by, last] of [[1, 999], [2, -999]] as const) {
      const relayed = to2.filter((m) => m.by === by);
      expect(relayed.length).toBeLessThanOrEqual(4);
      expect(relayed.at(-1).at.x).toBe(last);
    }
    expect(host.controller.presences.get(1)!.x).toBe(999);
  });

  it('hands the Stage the cursors only when they changed, and an empty list on leaving', async () => {
    vi.useFakeTimers();
    const { host } = await session(2);
    const at = (x: number) => ({ x, y: 6, on: true, frame: 0, scope: null });
    host.controller.message(1, { kind: 'presence', at: at(5) });
    const handed = host.window.handovers;
    // Edits arriving ask again and again: the same cursors are not handed over again.
    for (let i = 0; i < 5; i++) host.controller.showPeerCursors();
    host.controller.message(2, { kind: 'presence', at: { ...at(1), on: false } });
    expect(host.window.handovers).toBe(handed);
    host.controller.message(1, { kind: 'presence', at: at(7) });
    expect(host.window.handovers).toBe(handed + 1);
    expect(host.window.cursors.map((c) => [c.peer, c.x])).toEqual([[1, 7]]);
    host.controller.stopSession();
    expect(host.window.cursors).toEqual([]);
    expect(host.window.handovers).toBe(handed + 2);
  });

  it('shows peers on the same frame and scope, or where a drawing covers both frames; places the others', async () => {
    vi.useFakeTimers();
    const { net, host, guests } = await session(2);
    const at = (frame: number, scope: string | null = null) => ({ x: 5, y: 6, on: true, frame, scope });
    host.controller.message(1, { kind: 'presence', at: at(1) }); // L's first span (0-1) holds a drawing
    host.controller.message(2, { kind: 'presence', at: at(0, 'S') });
    expect(host.window.cursors.map((c) => c.peer)).toEqual([1]);
    host.window.frameShown = 4;
    host.controller.placeChanged();
    expect(host.window.cursors).toEqual([]);
    const places = host.controller.peerPlaces();
    expect(places.frames).toEqual([{ frame: 1, colour: PEER_COLOURS[1] }]);
    expect([...places.where]).toEqual([
      [1, 'frame 2'],
      [2, 'in S'],
    ]);
    net.deliver();
    vi.advanceTimersByTime(60);
    net.deliver();
    // Ann sees the host at its frame 4 (no mark of its own echo) and Bo inside S.
    expect([...guests[0]!.controller.presences.keys()].sort()).toEqual([0, 2]);
    expect(guests[0]!.controller.peerPlaces().where.get(0)).toBe('frame 5');
  });
});
