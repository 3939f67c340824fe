// What one peer message of at most 64 KB costs the host (decode, check, apply, judge) and a guest
// (decode, check, take in), on a drawing of every kind of record plus a layer of 10,000 strokes,
// against a plain addElement in the same run; and what batches of 1,000 to 8,000 steps cost, to
// show that a batch costs in proportion to its steps. Writes the figures as JSON to PEER_COST_OUT.
import { writeFileSync } from 'node:fs';
import { expect, it } from 'vitest';
import { toWire } from '../../page/bridge/wire';
import { frozen } from '../../page/model/freeze';
import type { Document, Element, Span } from '../../page/model/types';
import { decodeBody } from '../../page/sessions/client';
import { decideProposal, hearChecked } from '../../page/sessions/hostDecision';
import { RetimeLedger } from '../../page/sessions/retimeLedger';
import { SessionMirror } from '../../page/sessions/sessionMirror';
import { peerDrawing } from '../../page/sessions/testing/peerDrawing';

const LIMIT = 64 * 1024;
const RUNS = 7;

function stroke(id: string, x: number): Element {
  return { type: 'stroke', id, points: new Float32Array([x, 0, 1, 0, x + 1, 2, 1, 8]), style: { color: '#202020ff', widthScale: 1 } };
}

function drawing(): Document {
  const base = peerDrawing();
  const spans: Span[] = [];
  for (let f = 0; f < 100; f++) spans.push({ start: f, duration: 1, elements: Array.from({ length: 100 }, (_, s) => stroke(`b${f}-${s}`, s)) });
  const big = { id: 'B', name: 'Busy', kind: 'line' as const, visible: true, locked: false, outline: false, tag: '#4a90d9ff', spans };
  return frozen({ ...base, root: { layers: [...base.root.layers, big] } });
}

/** As many steps as fit in a message of LIMIT bytes. */
function filling(make: (i: number) => unknown): unknown[] {
  const out: unknown[] = [];
  let size = 100;
  for (let i = 0; ; i++) {
    const step = make(i);
    size += JSON.stringify(toWire(step)).length + 1;
    if (size > LIMIT) return out;
    out.push(step);
  }
}

const deep = (n: number): unknown => (n === 0 ? 'x'.repeat(LIMIT - 2000) : { d: deep(n - 1) });

const MESSAGES: Record<string, unknown> = {
  'addElement (reference)': { type: 'addElement', layerId: 'L', frame: 0, element: stroke('n', 1) },
  'insertFrame on the 10,000-stroke layer': { type: 'insertFrame', layerId: 'B', frame: 3 },
  'insertFrame and removeFrame of 1,000,000': { type: 'batch', commands: [{ type: 'insertFrame', layerId: 'B', frame: 3, count: 1_000_000 }, { type: 'removeFrame', layerId: 'B', frame: 3, count: 1_000_000 }] },
  'a batch of addLayer': { type: 'batch', commands: filling((i) => ({ type: 'addLayer', layer: { id: `n${i}`, name: 'n', kind: 'line' } })) },
  'a batch of insertKeyframe on the busy layer': { type: 'batch', commands: filling((i) => ({ type: 'insertKeyframe', layerId: 'B', frame: 100 + i })) },
  'a batch of addElement': { type: 'batch', commands: filling((i) => ({ type: 'addElement', layerId: 'B', frame: i % 100, element: stroke(`m${i}`, i) })) },
  'replaceElements with many strokes': { type: 'replaceElements', layerId: 'L', frame: 0, elements: filling((i) => stroke(`r${i}`, i)) },
  'a symbolFields put with a long name': { type: 'restore', puts: [{ kind: 'symbolFields', id: 'plain', value: { id: 'plain', name: 'n'.repeat(LIMIT - 200) } }] },
  'a spans put on the busy layer': { type: 'restore', puts: [{ kind: 'spans', symbolId: null, layer: 'B', value: filling((i) => ({ start: i, duration: 1, elements: [] })) }] },
  'a stored view nested 97 deep': { type: 'setSceneView', symbolId: null, view: deep(96) },
};

/** Batches (and a restore of many puts) whose steps each touch little, at each length; past 64 KB on purpose. */
const STEPS = [1000, 2000, 4000, 8000];
const batch = (make: (i: number) => unknown) => (steps: number) => ({ type: 'batch', commands: Array.from({ length: steps }, (_, i) => make(i)) });
const BATCHES: Record<string, (steps: number) => unknown> = {
  addLayer: batch((i) => ({ type: 'addLayer', layer: { id: `n${i}`, name: 'n', kind: 'line' } })),
  'insertKeyframe on the busy layer': batch((i) => ({ type: 'insertKeyframe', layerId: 'B', frame: 100 + i })),
  'addElement on the busy layer': batch((i) => ({ type: 'addElement', layerId: 'B', frame: i % 100, element: stroke(`m${i}`, i) })),
  'restore puts of new layers': (steps) => ({
    type: 'restore',
    puts: Array.from({ length: steps }, (_, i) => ({
      kind: 'layer',
      symbolId: null,
      layer: `put${i}`,
      value: { id: `put${i}`, name: 'p', kind: 'line', visible: true, locked: false, outline: false, tag: '#4a90d9ff', spans: [{ start: 0, duration: 1, elements: [] }] },
    })),
  }),
};

function median(times: number[]): number {
  const sorted = times.slice().sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)]!;
}

/** Host and guest time of one message, medians of RUNS; the guest's only when the host applied it. */
function timed(doc: Document, name: string, command: unknown): { bytes: number; host: number; guest: number; applied: boolean; why: string } {
  const body = JSON.stringify(toWire({ kind: 'propose', id: 1, command, heard: 0 }));
  const host: number[] = [];
  const guest: number[] = [];
  let applied = false;
  let why = '';
  let echo = '';
  for (let run = 0; run < RUNS; run++) {
    let start = performance.now();
    const message = decodeBody(body);
    if (message?.kind !== 'propose') throw new Error(`${name}: not a proposal`);
    const decision = decideProposal(new RetimeLedger(), doc, message.command, 1, 0);
    host.push(performance.now() - start);
    applied = decision.applied;
    if (!decision.applied) {
      why = decision.why;
      continue;
    }
    echo ||= JSON.stringify(toWire({ kind: 'command', by: 1, id: 1, command: message.command, at: 1 }));
    const mirror = new SessionMirror(doc, 0);
    start = performance.now();
    const heard = decodeBody(echo);
    if (heard?.kind !== 'command') throw new Error(`${name}: not a command`);
    const verdict = hearChecked(mirror, heard.command, heard.at);
    guest.push(performance.now() - start);
    expect(verdict.taken).toBe(true);
  }
  return { bytes: body.length, host: median(host), guest: guest.length ? median(guest) : 0, applied, why };
}

it('measures', () => {
  const doc = drawing();
  const figures: Record<string, ReturnType<typeof timed>> = {};
  for (const [name, command] of Object.entries(MESSAGES)) figures[name] = timed(doc, name, command);
  const scaling: Record<string, Record<number, ReturnType<typeof timed>>> = {};
  for (const [name, make] of Object.entries(BATCHES)) {
    scaling[name] = {};
    for (const steps of STEPS) {
      const figure = timed(doc, name, make(steps));
      expect(figure.why).toBe('');
      scaling[name][steps] = figure;
    }
  }
  writeFileSync(process.env.PEER_COST_OUT!, JSON.stringify({ messages: figures, scaling }));
});
