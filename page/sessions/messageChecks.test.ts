import { describe, expect, it } from 'vitest';
import { toWire } from '../bridge/wire';
import { doc, layer, spans, stroke } from '../model/testing/builders';
import { decodeBody } from './client';
import { documentFault } from './documentCheck';
import { commandFault } from './messageChecks';

const drawing = doc([layer('L', 'line', spans([2], [[stroke('a')]]))]);
const body = (value: unknown) => JSON.stringify(toWire(value));
const presence = { x: 1, y: 2, on: true, frame: 0, scope: null };

describe('session messages from peers', () => {
  const good: [string, unknown][] = [
    ['hello', { kind: 'hello', name: 'Ann' }],
    ['people', { kind: 'people', here: [{ peer: 0, name: 'Host', colour: '#2f9e44' }] }],
    ['presence without by', { kind: 'presence', at: presence }],
    ['presence with by', { kind: 'presence', by: 2, at: { ...presence, scope: 'S' } }],
    ['propose', { kind: 'propose', id: 1, command: { type: 'fitScenes' }, heard: 0 }],
    ['command with id', { kind: 'command', by: 1, id: 4, command: { type: 'fitScenes' }, at: 3 }],
    ['command of the host', { kind: 'command', by: 0, command: { type: 'fitScenes' }, at: 1 }],
    ['refused', { kind: 'refused', id: 2, why: 'no' }],
  ];
  it.each(good)('takes %s as it is', (_name, message) => {
    expect(decodeBody(body(message))).toEqual(message);
  });

  it('takes a drawing with its typed arrays restored, as opening would give it', () => {
    const message = decodeBody(body({ kind: 'drawing', doc: drawing, at: 0 }));
    expect(message?.kind).toBe('drawing');
    if (message?.kind !== 'drawing') return;
    expect(message.doc).toEqual(drawing);
    const points = (message.doc.root.layers[0]!.spans[0]!.elements[0] as { points: unknown }).points;
    expect(points).toBeInstanceOf(Float32Array);
    expect(Object.isFrozen(message.doc)).toBe(true);
  });

  const bad: [string, string][] = [
    ['not JSON', '{"kind":'],
    ['not an object', body([1, 2])],
    ['no kind', body({ name: 'x' })],
    ['an unknown kind', body({ kind: 'shout' })],
    ['a name that is not text', body({ kind: 'hello', name: 5 })],
    ['people that is not a list', body({ kind: 'people', here: {} })],
    ['a person with a colour with alpha', body({ kind: 'people', here: [{ peer: 0, name: 'H', colour: '#2f9e44ff' }] })],
    ['a person with a negative number', body({ kind: 'people', here: [{ peer: -1, name: 'H', colour: '#2f9e44' }] })],
    ['a presence of no numbers', body({ kind: 'presence', at: { ...presence, x: 'left' } })],
    ['a presence at a fractional frame', body({ kind: 'presence', at: { ...presence, frame: 1.5 } })],
    ['a presence in a scope that is not text', body({ kind: 'presence', at: { ...presence, scope: 3 } })],
    ['a presence by a fraction', body({ kind: 'presence', by: 0.5, at: presence })],
    ['a proposal numbered 0', body({ kind: 'propose', id: 0, command: { type: 'fitScenes' }, heard: 0 })],
    ['a proposal without a command', body({ kind: 'propose', id: 1, heard: 0 })],
    ['a proposal with a command that is a list', body({ kind: 'propose', id: 1, command: [], heard: 0 })],
    ['a command at sequence 0', body({ kind: 'command', by: 0, command: { type: 'fitScenes' }, at: 0 })],
    ['a command with a text id', body({ kind: 'command', by: 1, id: '1', command: { type: 'fitScenes' }, at: 1 })],
    ['a refusal without a reason', body({ kind: 'refused', id: 1 })],
    ['a drawing without its sequence', body({ kind: 'drawing', doc: drawing })],
    ['a body that is not text', 5 as unknown as string],
  ];
  it.each(bad)('drops %s', (_name, text) => {
    expect(decodeBody(text)).toBeNull();
  });

  const refusedDrawings: [string, string, string][] = [
    ['would not open as a file', body({ kind: 'drawing', doc: { ...drawing, settings: { ...drawing.settings, width: 0 } }, at: 0 }), 'This .kivo file is damaged (document.settings.width).'],
    ['holds a stroke of plain numbers', JSON.stringify({ kind: 'drawing', doc: { ...(toWire(drawing) as object), root: { layers: [{ ...drawing.root.layers[0], spans: [{ start: 0, duration: 2, elements: [{ ...stroke('a'), points: [1, 2] }] }] }] } }, at: 0 }), 'This .kivo file is damaged (root layer 0 span 0 element 0.points).'],
    ['is of a later schema', body({ kind: 'drawing', doc: { ...drawing, schema: 2 }, at: 0 }), 'That drawing is not of a schema this version knows.'],
    ['holds a number too large in its view', `{"kind":"drawing","at":0,"doc":${body({ ...drawing, view: { frame: 0 } }).replace('"frame":0', '"frame":1e400')}}`, 'This .kivo file is damaged (document.view.frame).'],
    ['holds samples in its view', body({ kind: 'drawing', doc: { ...drawing, view: { f: new Float32Array(1) } }, at: 0 }), 'This .kivo file is damaged (document.view.f).'],
  ];
  it.each(refusedDrawings)('names why a drawing is not taken that %s', (_name, text, why) => {
    expect(decodeBody(text)).toEqual({ kind: 'badDrawing', why });
  });

  it('gives a drawing without a library the empty one, as opening does', () => {
    const text = JSON.stringify({ kind: 'drawing', doc: { schema: 1, settings: drawing.settings, root: toWire(drawing.root), sounds: {}, images: {} }, at: 0 });
    const message = decodeBody(text);
    expect(message?.kind === 'drawing' && message.doc.library).toEqual({});
  });
});

describe("peers' commands", () => {
  const cases: [string, unknown, string | null][] = [
    ['a known command', { type: 'addElement', layerId: 'L', frame: 0, element: stroke('n') }, null],
    ['a nested batch', { type: 'batch', commands: [{ type: 'batch', commands: [{ type: 'fitScenes' }] }] }, null],
    ['a restore of well-formed puts', { type: 'restore', puts: [{ kind: 'settings', value: drawing.settings }, { kind: 'span', symbolId: null, layer: 'L', start: 0, value: drawing.root.layers[0]!.spans[0] }] }, null],
    ['a table command the page cannot make yet', { type: 'flip', cells: [{ layerId: 'L' }] }, "Kivo doesn't know the command flip"],
    ['an unknown type', { type: 'explode' }, "Kivo doesn't know the command explode"],
    ['a type that is not text', { type: 3 }, 'That edit is not well formed.'],
    ['a single-layer command without its layer', { type: 'insertFrame', frame: 0 }, 'That edit is not well formed.'],
    ['runs without target layers', { type: 'moveFrames', runs: [{ layerId: 'L' }] }, 'That edit is not well formed.'],
    ['rows that are not a list', { type: 'pasteFrames', rows: 'L' }, 'That edit is not well formed.'],
    ['cells of numbers', { type: 'mergeFrames', cells: [1] }, 'That edit is not well formed.'],
    ['layer ids of numbers', { type: 'mergeLayers', layerIds: [1] }, 'That edit is not well formed.'],
    ['a put on a layer without its layer', { type: 'restore', puts: [{ kind: 'spans', value: [] }] }, 'That edit is not well formed.'],
    ['a put without a kind', { type: 'restore', puts: [{ layer: 'L' }] }, 'That edit is not well formed.'],
    ['a bad step inside a batch', { type: 'batch', commands: [{ type: 'fitScenes' }, { type: 'nope' }] }, "Kivo doesn't know the command nope"],
    ['batches nested past the limit', JSON.parse('{"type":"batch","commands":['.repeat(20) + ']}'.repeat(20)), 'That edit is not well formed.'],
  ];
  it.each(cases)('%s', (_name, command, fault) => {
    expect(commandFault(command)).toBe(fault);
  });
});

describe('documentFault', () => {
  it('passes a sound document and names the first fault of a damaged one', () => {
    expect(documentFault(drawing)).toBeNull();
    const twice = { ...drawing, root: { layers: [drawing.root.layers[0], drawing.root.layers[0]] } };
    expect(documentFault(twice)).toBe('This .kivo file is damaged (root layer 1.id).');
    expect(documentFault(null)).not.toBeNull();
  });
});
