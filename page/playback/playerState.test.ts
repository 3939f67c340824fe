import { describe, expect, it } from 'vitest';

import { toWire } from '../bridge/wire';
import { newSceneDocument, scopedDocument } from '../model';
import type { Document } from '../model/types';
import { initialPlayerState, receive } from './playerState';

function scene(doc: Document) {
  const id = Object.keys(doc.library)[0]!;
  return { id, layer: doc.library[id]!.timeline.layers[0]!.id };
}

describe('the playback window state', () => {
  it('takes a snapshot and then follows commands', () => {
    const doc = newSceneDocument();
    const { id, layer } = scene(doc);
    let state = receive(initialPlayerState, 'kivo:snapshot', JSON.parse(JSON.stringify({ doc: toWire(doc) })));
    expect(state.doc).toEqual(doc);
    const element = { type: 'stroke', id: 's', points: new Float32Array([1, 2, 3, 4]), style: { color: '#000000ff', widthScale: 1 } } as const;
    state = receive(state, 'kivo:command', JSON.parse(JSON.stringify(toWire({ type: 'addElement', layerId: layer, frame: 0, element }))));
    const held = state.doc!.library[id]!.timeline.layers[0]!.spans[0]!.elements[0]!;
    expect(held.type === 'stroke' && held.points).toEqual(new Float32Array([1, 2, 3, 4]));
    expect(scopedDocument(state.doc!, id).root.layers).toHaveLength(1);
  });

  it('ignores commands before any snapshot and commands it cannot apply', () => {
    const command = toWire({ type: 'addElement', layerId: 'x', frame: 0, element: {} });
    expect(receive(initialPlayerState, 'kivo:command', command)).toBe(initialPlayerState);
    const state = receive(initialPlayerState, 'kivo:snapshot', { doc: toWire(newSceneDocument()) });
    expect(receive(state, 'kivo:command', command)).toBe(state);
  });

  it.each([
    ['kivo:playing', { playing: true, frame: 7 }, { playing: true, frame: 7 }],
    ['kivo:playing', { playing: false, frame: -3 }, { playing: false, frame: 0 }],
    ['kivo:loop', { on: true, from: 2, to: 5 }, { loop: { on: true, from: 2, to: 5 } }],
    ['kivo:clip', { clip: false }, { clip: false }],
    ['kivo:scope', { symbolId: 'abc' }, { symbolId: 'abc' }],
    ['kivo:scope', { symbolId: 5 }, { symbolId: null }],
  ])('%s %o sets %o', (event, payload, expected) => {
    expect(receive(initialPlayerState, event, payload)).toMatchObject(expected);
  });

  it('leaves the state alone for other events', () => {
    expect(receive(initialPlayerState, 'kivo:other', {})).toBe(initialPlayerState);
  });
});
