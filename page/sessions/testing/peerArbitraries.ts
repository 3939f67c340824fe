// Random peer messages for property tests: commands of every kind built from the records of a
// drawing (so that many of them apply), then mangled where a hostile or broken peer would: any
// member replaced by a value of another kind, a number JSON cannot carry, a file or wire marker,
// nesting past the file's limit, or left out.
import fc from 'fast-check';
import { toWire } from '../../bridge/wire';
import { IDENTITY } from '../../model/matrix';
import type { Document, Element, Layer, Span } from '../../model/types';
import { PEER_LAYER_IDS } from './peerDrawing';

/** Text put in place of these strings once the value is JSON text: numbers JSON.stringify cannot write. */
const RAW: Record<string, string> = { '"@raw:big"': '1e400', '"@raw:-big"': '-1e400', '"@raw:-0"': '-0', '"@raw:tiny"': '5e-324' };
const deep = (n: number): unknown => (n === 0 ? 1 : { d: deep(n - 1) });

const oddValues: unknown[] = [
  null,
  0,
  -1,
  1.5,
  2 ** 53,
  '',
  'x',
  '__proto__',
  true,
  [],
  {},
  { length: 0 },
  [null],
  '@raw:big',
  '@raw:-big',
  '@raw:-0',
  '@raw:tiny',
  { '@f32': ['NaN', 0, 1, 0] },
  { '@f32': [1e300, 0, 1, 0] },
  { '@f32': [] },
  { '@u8': 'AAAA' },
  { '@u8': 5 },
  { $bytes: 0 },
  { $samples: 0 },
  deep(101),
  deep(40),
  JSON.parse('{"__proto__":{"polluted":1}}'),
];

function records(doc: Document) {
  const layers: { symbolId: string | null; layer: Layer }[] = [
    ...doc.root.layers.map((layer) => ({ symbolId: null, layer })),
    ...Object.values(doc.library).flatMap((s) => s.timeline.layers.map((layer) => ({ symbolId: s.id as string | null, layer }))),
  ];
  const spans = layers.flatMap(({ symbolId, layer }) => layer.spans.map((span) => ({ symbolId, layer: layer.id, span })));
  const elements = spans.flatMap(({ symbolId, layer, span }) => span.elements.map((element) => ({ symbolId, layer, start: span.start, element })));
  return { layers, spans, elements };
}

/** Commands of every kind on `doc`, mostly of a sound form. */
export function commandArb(doc: Document): fc.Arbitrary<unknown> {
  const { layers, spans, elements } = records(doc);
  const layerId = fc.constantFrom(...PEER_LAYER_IDS, 'p1', 'm1', 's1', 'gone');
  const frame = fc.oneof(fc.nat(8), fc.constantFrom(1_000_000, -1, 0.5));
  const id = fc.constantFrom('n1', 'n2', 'a', 'S', 'P', 'plain', 'scene');
  const stroke = fc.record({ id, x: fc.integer({ min: -9, max: 9 }) }).map(
    ({ id, x }): Element => ({ type: 'stroke', id, points: new Float32Array([x, 0, 1, 0, x + 1, 2, 1, 1]), style: { color: '#000000ff', widthScale: 1 } }),
  );
  const placed = fc.constantFrom('plain', 'mouth', 'scene', 'gone').map((symbolId): Element => ({ type: 'instance', id: 'i', symbolId, transform: IDENTITY, loop: 'loop', firstFrame: 0 }));
  const element = fc.oneof(stroke, placed, fc.constantFrom(...elements.map((e) => e.element)));
  const span = fc.constantFrom(...spans.map((s) => s.span));
  const spanList = fc.array(fc.record({ duration: fc.integer({ min: 1, max: 4 }), elements: fc.array(element, { maxLength: 2 }) }), { maxLength: 3 }).map((list) => {
    let start = 0;
    return list.map(({ duration, elements }): Span => ({ start: (start += duration) - duration, duration, elements }));
  });
  const timeline = fc.constantFrom(null, 'plain', 'mouth', 'scene', 'gone');
  const newLayer = fc.record({ id: fc.constantFrom('N', 'N2', 'L', 'p1'), spans: spanList }).map(
    ({ id, spans }): Layer => ({ id, name: id, kind: 'line', visible: true, locked: false, outline: false, tag: '#4a90d9ff', spans }),
  );
  const layerValue = fc.oneof(newLayer, fc.constantFrom(...layers.map((l) => l.layer)));
  const put = fc.oneof(
    fc.constant({ kind: 'settings', value: { ...doc.settings, width: 640 } }),
    fc.record({ kind: fc.constant('sound'), id: fc.constantFrom('S', 'S2'), value: fc.constantFrom(doc.sounds.S!, null) }),
    fc.record({ kind: fc.constant('image'), id: fc.constantFrom('P', 'P2'), value: fc.constantFrom(doc.images.P!, null) }),
    fc.record({ kind: fc.constant('symbol'), id: fc.constantFrom('plain', 'new'), value: fc.constantFrom(doc.library.plain!, { id: 'new', name: 'n', timeline: { layers: [] } }, null) }),
    fc.record({ kind: fc.constant('symbolFields'), id: fc.constantFrom('plain', 'mouth'), value: fc.constantFrom({ id: 'plain', name: 'renamed' }, { id: 'mouth', name: 'm', mouths: { A: 1 } }) }),
    fc.record({ kind: fc.constant('layer'), symbolId: timeline, layer: fc.constantFrom('N', 'L', 'C'), value: fc.option(layerValue, { nil: null }) }),
    fc.record({ kind: fc.constant('layers'), symbolId: timeline, value: fc.shuffledSubarray([...PEER_LAYER_IDS]) }),
    fc.record({ kind: fc.constant('layerFields'), symbolId: timeline, layer: layerId, value: fc.constantFrom(...layers.map(({ layer: { spans: _s, ...rest } }) => rest)) }),
    fc.record({ kind: fc.constant('spans'), symbolId: timeline, layer: layerId, value: spanList }),
    fc.record({ kind: fc.constant('span'), symbolId: timeline, layer: layerId, start: fc.nat(3), value: span }),
    fc.record({ kind: fc.constant('element'), symbolId: timeline, layer: layerId, start: fc.nat(3), id, value: element }),
  );
  const single = fc.oneof(
    fc.record({ type: fc.constant('addElement'), layerId, frame, element }),
    fc.record({ type: fc.constant('replaceElements'), layerId, frame, elements: fc.array(element, { maxLength: 3 }) }),
    fc.record({ type: fc.constantFrom('insertFrame', 'removeFrame'), layerId, frame, count: fc.constantFrom(1, 3, 1_000_000) }),
    fc.record({ type: fc.constantFrom('insertKeyframe', 'insertBlankKeyframe', 'clearKeyframe'), layerId, frame }),
    fc.record({ type: fc.constant('setSound'), layerId, frame, soundId: fc.constantFrom('S', null, 'gone'), length: fc.nat(9) }, { requiredKeys: ['type', 'layerId', 'frame', 'soundId'] }),
    fc.record({ type: fc.constant('addSound'), sound: fc.record({ id: fc.constantFrom('S', 'S2'), name: fc.constant('s'), format: fc.constant('wav'), data: fc.uint8Array({ maxLength: 8 }) }) }),
    fc.record({ type: fc.constant('addLayer'), symbolId: timeline, layer: fc.record({ id: fc.constantFrom('N', 'L', ''), name: fc.constantFrom('new', ' '), kind: fc.constantFrom('line', 'audio', 'raster') }), index: fc.integer({ min: -1, max: 20 }) }),
    fc.record({ type: fc.constant('renameLayer'), layerId, name: fc.constantFrom('x', ' ') }),
    fc.record({ type: fc.constantFrom('setLayerVisible', 'setLayerLocked'), layerId, visible: fc.boolean(), locked: fc.boolean() }),
    fc.record({ type: fc.constant('setSceneView'), symbolId: timeline, view: fc.record({ frame: fc.nat(9), layers: fc.constant([]), scroll: fc.constant(0), onion: fc.constant({}), loop: fc.constant({}), multi: fc.constant({}) }) }),
    fc.record({ type: fc.constant('lipSync'), layerId: fc.constant('M'), frame: fc.nat(3), instanceId: fc.constantFrom('mi', 'a'), from: fc.constant(0), to: fc.constantFrom(2, 6), keys: fc.constant([{ at: 0, firstFrame: 0 }, { at: 1, firstFrame: 1 }]), mouths: fc.constant({ A: 0, B: 1 }) }),
    fc.constant({ type: 'fitScenes' }),
    fc.record({ type: fc.constant('restore'), puts: fc.array(put, { minLength: 1, maxLength: 3 }) }),
    fc.record({ type: fc.constantFrom('moveFrames', 'flip'), runs: fc.constant([{ layerId: 'L', toLayerId: 'G' }]), cells: fc.constant([{ layerId: 'L' }]) }),
  );
  return fc.oneof({ weight: 4, arbitrary: single }, { weight: 1, arbitrary: fc.record({ type: fc.constant('batch'), commands: fc.array(single, { maxLength: 4 }) }) });
}

type Json = unknown;

/** Every place of a JSON value: its parent and the member or index there. */
function places(value: Json): { parent: Record<string, Json> | Json[]; key: string | number }[] {
  const out: { parent: Record<string, Json> | Json[]; key: string | number }[] = [];
  const walk = (item: Json) => {
    if (Array.isArray(item)) item.forEach((child, i) => (out.push({ parent: item, key: i }), walk(child)));
    else if (typeof item === 'object' && item !== null) {
      for (const key of Object.keys(item)) {
        out.push({ parent: item as Record<string, Json>, key });
        walk((item as Record<string, Json>)[key]);
      }
    }
  };
  walk(value);
  return out;
}

interface Mutation {
  readonly at: number;
  readonly how: 'replace' | 'remove' | 'add';
  readonly value: Json;
}

const mutationArb: fc.Arbitrary<Mutation> = fc.record({
  at: fc.nat(),
  how: fc.constantFrom('replace', 'replace', 'remove', 'add'),
  value: fc.oneof(fc.constantFrom(...oddValues), fc.jsonValue({ maxDepth: 2 })),
});

function mutated(value: Json, mutations: readonly Mutation[]): Json {
  // A copy: the messages mangled here may be shared by every run.
  const root = { value: JSON.parse(JSON.stringify(value ?? null)) as Json };
  for (const { at, how, value: odd } of mutations) {
    const all = places(root);
    if (all.length === 0) break;
    const { parent, key } = all[at % all.length]!;
    const copy = JSON.parse(JSON.stringify(odd ?? null)) as Json;
    if (how === 'remove' && Array.isArray(parent)) parent.splice(key as number, 1);
    else if (how === 'remove') delete (parent as Record<string, Json>)[key];
    else if (how === 'add' && !Array.isArray(parent)) {
      const target = (parent as Record<string, Json>)[key];
      if (typeof target === 'object' && target !== null && !Array.isArray(target)) Object.defineProperty(target, 'x', { value: copy, enumerable: true, writable: true, configurable: true });
      else (parent as Record<string, Json>)[key] = copy;
    } else (parent as Record<string, Json>)[key] = copy;
  }
  return root.value;
}

/** The JSON text of a value, with the stand-ins for numbers JSON.stringify cannot write put back. */
export function rawJson(value: Json): string {
  let text = JSON.stringify(value ?? null);
  for (const [stand, raw] of Object.entries(RAW)) text = text.split(stand).join(raw);
  return text;
}

/** The text of a proposal of a command of `doc`'s kinds, mangled by up to three mutations. */
export function proposalArb(doc: Document): fc.Arbitrary<string> {
  return fc
    .tuple(commandArb(doc), fc.array(mutationArb, { maxLength: 3 }))
    .map(([command, mutations]) => rawJson({ kind: 'propose', id: 1, heard: 0, command: mutated(toWire(command), mutations) }));
}

/** Messages of all seven kinds, well formed and mangled, and text that is no message at all. */
export function messageArb(doc: Document): fc.Arbitrary<string> {
  const presence = { x: 1, y: 2, on: true, frame: 0, scope: null };
  const message = fc.oneof(
    fc.constant({ kind: 'hello', name: 'Ann' }),
    fc.constant({ kind: 'people', here: [{ peer: 0, name: 'Host', colour: '#2f9e44' }, { peer: 1, name: 'Ann', colour: '#1c7ed6' }] }),
    fc.constant({ kind: 'drawing', doc: toWire(doc), at: 0 }),
    fc.constant({ kind: 'presence', at: presence }),
    fc.constant({ kind: 'presence', by: 2, at: presence }),
    commandArb(doc).map((command) => ({ kind: 'propose', id: 1, command: toWire(command), heard: 0 })),
    commandArb(doc).map((command) => ({ kind: 'command', by: 0, command: toWire(command), at: 1 })),
    fc.constant({ kind: 'refused', id: 1, why: 'no' }),
  );
  const mangledText = fc.tuple(message, fc.nat(), fc.nat(40)).map(([m, at, cut]) => {
    const text = rawJson(m);
    const i = at % (text.length + 1);
    return text.slice(0, i) + text.slice(Math.min(text.length, i + cut));
  });
  return fc.oneof(
    { weight: 6, arbitrary: fc.tuple(message, fc.array(mutationArb, { maxLength: 3 })).map(([m, mutations]) => rawJson(mutated(m, mutations))) },
    { weight: 1, arbitrary: mangledText },
    { weight: 1, arbitrary: fc.jsonValue().map((v) => JSON.stringify(v)) },
  );
}
