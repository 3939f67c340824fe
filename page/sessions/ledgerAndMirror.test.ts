import { describe, expect, it } from 'vitest';
import { applyCommand } from '../commands';
import { doc, layer, spans, stroke } from '../model/testing/builders';
import type { Command, Document } from '../model/types';
import { applyAndFit } from './applyAndFit';
import { decideProposal, hearChecked, STALE_WHY } from './hostDecision';
import { RetimeLedger } from './retimeLedger';
import { type ChangeJudge, SessionMirror } from './sessionMirror';

const A = 1;
const B = 2;

function start(): Document {
  return doc([layer('L', 'line', spans([2, 3], [[stroke('a')], [stroke('b')]])), layer('M', 'line', spans([4])), layer('X', 'line', spans([9]))]);
}

const draw = (layerId: string, id: string, frame = 0): Command => ({ type: 'addElement', layerId, frame, element: stroke(id) });
const insert = (layerId: string, frame = 0): Command => ({ type: 'insertFrame', layerId, frame });

/** A ledger that has numbered five commands of the host's, none of them touching L or M. */
function ledgerAtFive(): RetimeLedger {
  const ledger = new RetimeLedger();
  for (let i = 0; i < 5; i++) ledger.applied(insert('X'), 0);
  return ledger;
}

const elementIds = (d: Document, layerId: string) => d.root.layers.find((l) => l.id === layerId)!.spans.map((s) => s.elements.map((e) => e.id).join(','));

describe('applyAndFit', () => {
  it('gives the same document when nothing changes and throws what applyCommand throws', () => {
    const d = start();
    expect(applyAndFit(d, { type: 'replaceElements', layerId: 'M', frame: 0, elements: [] })).toBe(d);
    expect(() => applyAndFit(d, draw('Q', 'n'))).toThrow('No layer Q');
    expect(elementIds(applyAndFit(d, draw('M', 'n')), 'M')).toEqual(['n']);
  });
});

describe('RetimeLedger', () => {
  it('refuses a proposal on a layer someone else re-timed after the proposer last heard', () => {
    const ledger = ledgerAtFive();
    expect(ledger.now).toBe(5);
    expect(ledger.stale(insert('L'), A, 5)).toBe(false);
    expect(ledger.applied(insert('L'), A)).toBe(6);
    const cases: [string, Command, number, number, boolean][] = [
      ["another's drawing on the moved layer", draw('L', 'n'), B, 5, true],
      ['the same, having heard the move', draw('L', 'n'), B, 6, false],
      ["the mover's own later edits", draw('L', 'n'), A, 5, false],
      ['a drawing on another layer', draw('M', 'n'), B, 5, false],
      ['a batch that touches the moved layer', { type: 'batch', commands: [draw('M', 'n'), draw('L', 'm')] }, B, 5, true],
      ['a layer change that touches no frames', { type: 'renameLayer', layerId: 'L', name: 'x' }, B, 0, false],
    ];
    for (const [name, command, who, since, stale] of cases) expect(ledger.stale(command, who, since), name).toBe(stale);
  });

  it("does not count content changes, and keeps each participant's latest re-timing", () => {
    const ledger = ledgerAtFive();
    ledger.applied(draw('L', 'n'), A);
    expect(ledger.stale(draw('L', 'm'), B, 5)).toBe(false);
    ledger.applied(insert('L'), B); // 7
    ledger.applied(insert('L'), B); // 8
    expect(ledger.stale(draw('L', 'm'), A, 7)).toBe(true);
    expect(ledger.stale(draw('L', 'm'), A, 8)).toBe(false);
    expect(ledger.stale(draw('L', 'm'), B, 0)).toBe(false);
  });
});

describe("the host's decision", () => {
  it('applies in arrival order: a drawing before a move makes neither stale', () => {
    const ledger = ledgerAtFive();
    let d = start();
    const first = decideProposal(ledger, d, draw('L', 'n'), B, 5);
    expect(first).toMatchObject({ applied: true, at: 6 });
    d = first.applied ? first.doc : d;
    const second = decideProposal(ledger, d, insert('L'), A, 5);
    expect(second).toMatchObject({ applied: true, at: 7 });
  });

  it('refuses a drawing proposed before a move it had not heard of', () => {
    const ledger = ledgerAtFive();
    const moved = decideProposal(ledger, start(), insert('L'), A, 5);
    expect(moved).toMatchObject({ applied: true, at: 6 });
    expect(decideProposal(ledger, moved.applied ? moved.doc : start(), draw('L', 'n'), B, 5)).toEqual({ applied: false, why: STALE_WHY });
    expect(ledger.now).toBe(6);
  });

  const badStroke = { ...stroke('bad'), points: [0, 0, 1, 0] };
  const cases: [string, unknown, string | RegExp][] = [
    ['an unknown command', { type: 'explode', layerId: 'L' }, "Kivo doesn't know the command explode"],
    ['a command without a type', { layerId: 'L' }, 'That edit is not well formed.'],
    ['a layer id that is not text', { type: 'addElement', layerId: 5, frame: 0, element: stroke('n') }, 'That edit is not well formed.'],
    ['a batch of non-commands', { type: 'batch', commands: [3] }, 'That edit is not well formed.'],
    ['a command the page cannot make yet', { type: 'moveFrames', runs: [{ layerId: 'L', toLayerId: 'M' }] }, "Kivo doesn't know the command moveFrames"],
    ['a command that does not apply', draw('Q', 'n'), 'No layer Q'],
    ['a stroke whose points are not samples', { type: 'addElement', layerId: 'L', frame: 0, element: badStroke }, /damaged \(command\.element\.points\)/],
    ['an element of no known type', { type: 'addElement', layerId: 'L', frame: 0, element: { type: 'blob', id: 'q' } }, /damaged/],
    ['an instance of a symbol that is not there', { type: 'addElement', layerId: 'L', frame: 0, element: { type: 'instance', id: 'i', symbolId: 'nope', transform: { a: 1, b: 0, c: 0, d: 1, tx: 0, ty: 0 }, loop: 'loop', firstFrame: 0 } }, /damaged/],
    ['a layer renamed to a number', { type: 'renameLayer', layerId: 'L', name: 7 }, /./],
    ['a restore that breaks the span chain', { type: 'restore', puts: [{ kind: 'spans', symbolId: null, layer: 'L', value: [{ start: 3, duration: 1, elements: [] }] }] }, /damaged/],
  ];
  it.each(cases)('refuses %s and changes nothing', (_name, command, why) => {
    const ledger = ledgerAtFive();
    const decision = decideProposal(ledger, start(), command as Command, A, 5);
    expect(decision.applied).toBe(false);
    if (!decision.applied) expect(decision.why).toMatch(why);
    expect(ledger.now).toBe(5);
  });

  it('numbers a proposal that changes nothing', () => {
    const ledger = new RetimeLedger();
    const d = start();
    const decision = decideProposal(ledger, d, { type: 'replaceElements', layerId: 'M', frame: 0, elements: [] }, A, 0);
    expect(decision).toEqual({ applied: true, doc: d, at: 1 });
  });
});

describe('SessionMirror', () => {
  it('proposes only what applies and changes the view, numbering from 1', () => {
    const mirror = new SessionMirror(start(), 3);
    expect(mirror.heard).toBe(3);
    expect(mirror.propose(draw('Q', 'n'))).toBeNull();
    expect(mirror.propose({ type: 'replaceElements', layerId: 'M', frame: 0, elements: [] })).toBeNull();
    expect(mirror.propose(draw('M', 'n'))).toBe(1);
    expect(mirror.propose(draw('M', 'm'))).toBe(2);
    expect(mirror.pending.map((p) => p.id)).toEqual([1, 2]);
    expect(elementIds(mirror.doc, 'M')).toEqual(['n,m']);
    expect(elementIds(mirror.confirmed, 'M')).toEqual(['']);
  });

  it('loses a pending drawing at once when a foreign command re-times its layer, and the refusal after finds nothing', () => {
    const mirror = new SessionMirror(start(), 5);
    const own = mirror.propose(draw('L', 'n'))!;
    const heard = mirror.hear(insert('L'), 6);
    expect(heard).toEqual({ shift: 'all', lost: [own], dropped: [] });
    expect(mirror.pending).toEqual([]);
    expect(mirror.heard).toBe(6);
    expect(mirror.doc).toBe(mirror.confirmed);
    expect(elementIds(mirror.doc, 'L')).toEqual(['a', 'b']);
    expect(mirror.refused(own)).toEqual({ shift: 'none', lost: [], dropped: [] });
  });

  it('keeps pending proposals on other layers through a foreign re-timing, replayed on top', () => {
    const mirror = new SessionMirror(start());
    mirror.propose(draw('M', 'n'));
    expect(mirror.hear(insert('L'), 1)).toEqual({ shift: 'all', lost: [], dropped: [] });
    expect(mirror.pending.map((p) => p.id)).toEqual([1]);
    expect(elementIds(mirror.doc, 'M')).toEqual(['n']);
    expect(mirror.doc.root.layers[0]!.spans.map((s) => s.duration)).toEqual([3, 3]);
  });

  const settleCases: [string, (m: SessionMirror) => [Command, number | undefined], 'none' | 'one' | 'all', boolean][] = [
    ['own command back first in line', (m) => [draw('M', 'n'), m.propose(draw('M', 'n'))!], 'none', true],
    ['a foreign command that changes nothing', () => [{ type: 'replaceElements', layerId: 'M', frame: 0, elements: [] }, undefined], 'none', true],
    ['a foreign command that changes something', () => [draw('M', 'f'), undefined], 'one', false],
  ];
  it.each(settleCases)('%s', (_name, make, shift, sameView) => {
    const mirror = new SessionMirror(start());
    const [command, own] = make(mirror);
    const shown = mirror.doc;
    expect(mirror.hear(command, 1, own)).toEqual({ shift, lost: [], dropped: [] });
    expect(mirror.pending).toEqual([]);
    expect(mirror.doc === shown).toBe(sameView);
    expect(mirror.doc).toEqual(mirror.confirmed);
  });

  // Each case leaves the mirror with pending proposals and names the command the host sends back
  // as the guest's own proposal `own`; `taken` says whether it is taken in without applying it again.
  const echoCases: [string, (m: SessionMirror) => { command: Command; own: number }, boolean][] = [
    ['the only proposal, as proposed', (m) => ({ command: draw('M', 'n'), own: m.propose(draw('M', 'n'))! }), true],
    [
      'the first of two',
      (m) => {
        const own = m.propose(draw('M', 'n'))!;
        m.propose(draw('L', 'k'));
        return { command: draw('M', 'n'), own };
      },
      true,
    ],
    [
      'the first, after a foreign command put it on a new footing',
      (m) => {
        const own = m.propose(draw('M', 'n'))!;
        m.hear(draw('X', 'f'), 1);
        return { command: draw('M', 'n'), own };
      },
      true,
    ],
    [
      'the first, after a foreign command taken in on top of it',
      (m) => {
        const own = m.propose(draw('M', 'n'))!;
        m.propose(draw('L', 'k'));
        m.hearOnTop(draw('M', 'f'), 1, () => null);
        return { command: draw('M', 'n'), own };
      },
      true,
    ],
    [
      'the first, after a stored view was kept',
      (m) => {
        const own = m.propose(draw('M', 'n'))!;
        m.keep({ type: 'setSceneView', symbolId: null, view: { frame: 2, layers: ['M'], scroll: 0, onion: null, loop: null, multi: null } });
        return { command: draw('M', 'n'), own };
      },
      true,
    ],
    [
      'the second, out of line',
      (m) => {
        m.propose(draw('M', 'n'));
        return { command: draw('L', 'k'), own: m.propose(draw('L', 'k'))! };
      },
      false,
    ],
    ['changed on the way', (m) => ({ command: draw('M', 'z'), own: m.propose(draw('M', 'n'))! }), false],
  ];
  it.each(echoCases)('takes in its own command back unapplied only when it is %s', (_name, make, taken) => {
    const mirror = new SessionMirror(start());
    const { command, own } = make(mirror);
    // What the host holds: its confirmed drawing with the command on top, and what shows then.
    const expected = applyAndFit(mirror.confirmed, command);
    const shown = mirror.doc;
    const pending = mirror.pending.map((p) => p.id);
    const result = mirror.hearOwnFirst(command, 7, own);
    if (!taken) {
      expect(result).toBeNull();
      expect([mirror.doc, mirror.heard, mirror.pending.map((p) => p.id)]).toEqual([shown, 0, pending]);
      return;
    }
    expect(result).toEqual({ shift: 'none', lost: [], dropped: [] });
    expect(mirror.heard).toBe(7);
    expect(mirror.doc).toBe(shown);
    expect(mirror.confirmed).toEqual(expected);
    expect(mirror.pending.map((p) => p.id)).not.toContain(own);
    if (mirror.pending.length === 0) expect(mirror.confirmed).toBe(mirror.doc);
    // The view is still the confirmed drawing with what is pending on top.
    expect(mirror.doc).toEqual(mirror.pending.reduce((d, p) => applyAndFit(d, p.command), mirror.confirmed));
  });

  it('rebuilds the view when its own command comes back after a replay dropped it', () => {
    const mirror = new SessionMirror(start());
    const own = mirror.propose(draw('M', 'n', 3))!;
    // A foreign removal of M's last frames makes the own drawing inapplicable on replay.
    mirror.propose(draw('L', 'k'));
    expect(mirror.hear({ type: 'removeFrame', layerId: 'M', frame: 1, count: 3 }, 1)).toEqual({ shift: 'all', lost: [own], dropped: [] });
    expect(mirror.pending.map((p) => p.id)).toEqual([own + 1]);
    // The host applied the own drawing before the removal reached it, on its own order.
    const back = new SessionMirror(start());
    const first = back.propose(draw('M', 'n', 3))!;
    const second = back.propose(draw('L', 'k'))!;
    // A foreign command that makes the first inapplicable on replay without re-timing M: none exist,
    // so drop it by hand as a replay would.
    back.pending = back.pending.filter((p) => p.id !== first);
    expect(back.hear(draw('M', 'n', 3), 1, first)).toEqual({ shift: 'all', lost: [], dropped: [] });
    expect(back.pending.map((p) => p.id)).toEqual([second]);
    expect(elementIds(back.doc, 'L')).toEqual(['a,k', 'b']);
    expect(elementIds(back.doc, 'M')).toEqual(['n']);
  });

  it('replays when its own command comes back out of line', () => {
    const mirror = new SessionMirror(start());
    const first = mirror.propose(draw('M', 'n'))!;
    const second = mirror.propose(draw('L', 'k'))!;
    expect(mirror.hear(draw('L', 'k'), 1, second)).toEqual({ shift: 'all', lost: [], dropped: [] });
    expect(mirror.pending.map((p) => p.id)).toEqual([first]);
    expect(elementIds(mirror.doc, 'M')).toEqual(['n']);
  });

  it('replays without the refused proposal', () => {
    const mirror = new SessionMirror(start());
    const first = mirror.propose(draw('M', 'n'))!;
    mirror.propose(draw('M', 'm'));
    expect(mirror.refused(first)).toEqual({ shift: 'all', lost: [first], dropped: [] });
    expect(elementIds(mirror.doc, 'M')).toEqual(['m']);
  });

  it('names the proposals a replay drops because they no longer apply, and finds them gone after', () => {
    const mirror = new SessionMirror(start());
    const first = mirror.propose({ type: 'addLayer', layer: { id: 'N', name: 'N', kind: 'line' } })!;
    const second = mirror.propose(draw('N', 'n'))!;
    expect(mirror.refused(first)).toEqual({ shift: 'all', lost: [first], dropped: [second] });
    expect([mirror.pending, mirror.doc]).toEqual([[], mirror.confirmed]);
    expect(mirror.refused(second)).toEqual({ shift: 'none', lost: [], dropped: [] });
  });

  it('keeps a stored view on both documents and leaves the pending proposals alone', () => {
    const mirror = new SessionMirror(start());
    mirror.propose(draw('M', 'n'));
    const view = { frame: 2, layers: ['M'], scroll: 0, onion: null, loop: null, multi: null };
    mirror.keep({ type: 'setSceneView', symbolId: null, view });
    expect(mirror.doc.view).toEqual(view);
    expect(mirror.confirmed.view).toEqual(view);
    expect(mirror.pending).toHaveLength(1);
  });

  it('resets to a new drawing, dropping pending proposals but going on numbering', () => {
    const mirror = new SessionMirror(start());
    mirror.propose(draw('M', 'n'));
    const other = applyCommand(start(), draw('X', 'z'));
    mirror.reset(other, 9);
    expect([mirror.doc, mirror.confirmed, mirror.pending, mirror.heard]).toEqual([other, other, [], 9]);
    expect(mirror.propose(draw('M', 'q'))).toBe(2);
  });

  it("takes in nothing of a host's command that does not apply or would damage the drawing", () => {
    const mirror = new SessionMirror(start(), 4);
    mirror.propose(draw('M', 'n'));
    const before = [mirror.doc, mirror.confirmed, mirror.heard, [...mirror.pending]];
    expect(() => mirror.hear(draw('Q', 'n'), 5)).toThrow('No layer Q');
    for (const bad of [draw('Q', 'n'), { type: 'addElement', layerId: 'L', frame: 0, element: { type: 'blob', id: 'x' } }, { type: 'explode' }]) {
      expect(hearChecked(mirror, bad as Command, 5)).toMatchObject({ taken: false, why: expect.stringMatching(/\S/) });
    }
    expect([mirror.doc, mirror.confirmed, mirror.heard, mirror.pending]).toEqual(before);
    expect(hearChecked(mirror, draw('L', 'h'), 5)).toEqual({ taken: true, result: { shift: 'all', lost: [], dropped: [] } });
  });
});

describe('SessionMirror, taking in on top of waiting proposals', () => {
  const sound: ChangeJudge = () => null;
  const newLayer = (id: string): Command => ({ type: 'addLayer', layer: { id, name: id, kind: 'line' } });
  /** What the host holds and what the guest must show: each command applied on its own, in order. */
  const inTurn = (d: Document, commands: Command[]) => commands.reduce(applyAndFit, d);

  it('shows the host command beneath its own waiting proposals, as a replay would', () => {
    const mirror = new SessionMirror(start(), 4);
    mirror.propose(draw('L', 'n'));
    mirror.propose(draw('M', 'm'));
    expect(mirror.hearOnTop(draw('L', 'f'), 5, sound)).toEqual({ shift: 'all', lost: [], dropped: [] });
    expect(mirror.hearOnTop(insert('X'), 6, sound)).toEqual({ shift: 'all', lost: [], dropped: [] });
    expect(mirror.heard).toBe(6);
    expect(elementIds(mirror.doc, 'L')).toEqual(['a,f,n', 'b']);
    expect(mirror.doc).toEqual(inTurn(start(), [draw('L', 'f'), insert('X'), draw('L', 'n'), draw('M', 'm')]));
    expect(mirror.confirmed).toEqual(inTurn(start(), [draw('L', 'f'), insert('X')]));
    expect(mirror.pending.map((p) => p.id)).toEqual([1, 2]);
  });

  it('makes the view its confirmed drawing when the last waiting proposal comes back in line', () => {
    const mirror = new SessionMirror(start());
    const first = mirror.propose(draw('L', 'n'))!;
    const second = mirror.propose(draw('M', 'm'))!;
    mirror.hearOnTop(draw('L', 'f'), 1, sound);
    const shown = mirror.doc;
    expect(mirror.hearOwnFirst(draw('L', 'n'), 2, first)).toEqual({ shift: 'none', lost: [], dropped: [] });
    expect(mirror.confirmed).toEqual(inTurn(start(), [draw('L', 'f'), draw('L', 'n')]));
    expect(mirror.hearOwnFirst(draw('M', 'm'), 3, second)).toEqual({ shift: 'none', lost: [], dropped: [] });
    expect([mirror.doc, mirror.confirmed, mirror.pending]).toEqual([shown, shown, []]);
    expect(mirror.confirmed).toBe(mirror.doc);
  });

  it('rebuilds from the host commands taken in on top when a waiting proposal is refused', () => {
    const mirror = new SessionMirror(start());
    const first = mirror.propose(draw('L', 'n'))!;
    mirror.propose(draw('M', 'm'));
    mirror.hearOnTop(draw('L', 'f'), 1, sound);
    expect(mirror.refused(first)).toEqual({ shift: 'all', lost: [first], dropped: [] });
    expect(mirror.doc).toEqual(inTurn(start(), [draw('L', 'f'), draw('M', 'm')]));
  });

  // Each leaves the mirror as it was and the command to be taken in the plain way.
  const declined: [string, (m: SessionMirror) => void, Command, ChangeJudge][] = [
    ['nothing waits', () => undefined, draw('L', 'f'), sound],
    ['it re-times a layer a waiting proposal touches', (m) => m.propose(draw('L', 'n')), insert('L'), sound],
    ['it does not apply', (m) => m.propose(draw('L', 'n')), draw('Q', 'f'), sound],
    ['a waiting proposal no longer applies on top of it', (m) => m.propose(newLayer('N')), newLayer('N'), sound],
    ['the view it leaves is judged unsound', (m) => m.propose(draw('L', 'n')), draw('L', 'f'), () => 'broken'],
  ];
  it.each(declined)('declines when %s', (_name, make, command, judge) => {
    const mirror = new SessionMirror(start(), 2);
    make(mirror);
    const before = [mirror.doc, mirror.confirmed, mirror.heard, [...mirror.pending]];
    expect(mirror.hearOnTop(command, 3, judge)).toBeNull();
    expect([mirror.doc, mirror.confirmed, mirror.heard, mirror.pending]).toEqual(before);
  });

  it('declines once many host commands wait unapplied, and the plain way takes them all in', () => {
    const mirror = new SessionMirror(start());
    mirror.propose(draw('M', 'n'));
    const heard: Command[] = [];
    for (let at = 1; mirror.hearOnTop(draw('L', `f${at}`), at, sound); at++) heard.push(draw('L', `f${at}`));
    expect(heard.length).toBeGreaterThan(1);
    const next = draw('L', 'last');
    expect(hearChecked(mirror, next, heard.length + 1)).toEqual({ taken: true, result: { shift: 'all', lost: [], dropped: [] } });
    expect(mirror.confirmed).toEqual(inTurn(start(), [...heard, next]));
    expect(mirror.doc).toEqual(inTurn(start(), [...heard, next, draw('M', 'n')]));
  });

  it('finds a fault that a waiting proposal covered in the view once the host commands stand alone', () => {
    const mirror = new SessionMirror(start());
    // The own proposal empties the first span of L; the host's command puts a drawing there first.
    const own = mirror.propose({ type: 'replaceElements', layerId: 'L', frame: 0, elements: [] })!;
    const judge: ChangeJudge = (_before, after) => (elementIds(after, 'L')[0]!.includes('bad') ? 'a bad drawing' : null);
    expect(mirror.hearOnTop(draw('L', 'bad'), 1, judge)).not.toBeNull();
    expect(elementIds(mirror.doc, 'L')).toEqual(['', 'b']);
    expect(() => mirror.refused(own)).toThrow('a bad drawing');
    expect(() => mirror.keep({ type: 'setSceneView', symbolId: null, view: { frame: 1, layers: [], scroll: 0, onion: null, loop: null, multi: null } })).toThrow('a bad drawing');
    expect(mirror.pending.map((p) => p.id)).toEqual([own]);
  });
});
