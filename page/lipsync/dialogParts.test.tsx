import { renderToStaticMarkup } from 'react-dom/server';
import { describe, expect, it } from 'vitest';
import { doc, instance, layer, library, span, stroke, symbol } from '../model/testing/builders';
import type { Mouths } from '../model/types';
import { assignFrame, LipSyncDialog, shownFrame, syncTrouble, type LipSyncDialogProps } from './LipSyncDialog';
import { symbolThumbs } from './thumbs';
import { lipSyncVoices } from './voices';

const nothing = () => undefined;

function dialog(changes: Partial<LipSyncDialogProps> = {}): string {
  const props: LipSyncDialogProps = {
    name: 'Mouth',
    thumbs: [[], [], []],
    labels: [undefined, 'open'],
    box: null,
    background: '#ffffffff',
    images: {},
    saved: { X: 1, A: 7 },
    voices: [{ layerId: 'V', name: 'Voice' }],
    onSync: () => Promise.resolve(null),
    onClose: nothing,
    ...changes,
  };
  return renderToStaticMarkup(<LipSyncDialog {...props} />);
}

describe('the lip-sync dialog', () => {
  it('shows each mouth at its frame, a stored frame past the end on the last one', () => {
    const html = dialog();
    expect(html).toContain('aria-label="Lip sync"');
    expect(html).toMatch(/class="mouth on" data-mouth="X" title="Closed and relaxed, between words">.*?<b>Rest<\/b><span>open<\/span>/);
    expect(html).toMatch(/data-mouth="A" title="Lips pressed together">.*?<b>M B P<\/b><span>frame 3<\/span>/);
    expect(html).toMatch(/data-mouth="B"[^>]*>.*?<b>K S T Ee<\/b><span>frame 1<\/span>/);
    expect(html).toContain('class="thumb-frame first" data-frame="1" title="open - frame 2: show it for Rest"');
    expect(html).toContain('data-frame="0" title="frame 1: show it for Rest"');
    expect(html).toMatch(/<option value="V"[^>]*>Voice<\/option>/);
  });

  it('without a voice says so and cannot sync', () => {
    const html = dialog({ voices: [] });
    expect(html).toContain('There is no voice on this timeline to sync to: put a sound on an audio layer first.');
    expect(html).toMatch(/<button type="button" class="primary" disabled="">Sync<\/button>/);
  });

  it.each([
    ['frames beyond the end', { A: 9 } as Mouths, 'A', 3, 2],
    ['a missing letter', {} as Mouths, 'B', 3, 0],
    ['one frame', { C: 4 } as Mouths, 'C', 1, 0],
  ] as const)('shownFrame: %s', (_what, mouths, letter, frames, shown) => {
    expect(shownFrame(mouths, letter, frames)).toBe(shown);
  });

  it('assigns a clicked frame and moves on to the next mouth, staying on H', () => {
    expect(assignFrame({ X: 0 }, 'X', 4)).toEqual({ mouths: { X: 4 }, letter: 'A' });
    expect(assignFrame({ A: 1 }, 'G', 2)).toEqual({ mouths: { A: 1, G: 2 }, letter: 'H' });
    expect(assignFrame({}, 'H', 3)).toEqual({ mouths: { H: 3 }, letter: 'H' });
  });
});

describe('what a sync leaves the dialog showing', () => {
  const cases: [string, () => Promise<string | null>, string | null][] = [
    ['a success', () => Promise.resolve(null), null],
    ['its own trouble', () => Promise.resolve('Voice has no sound on it.'), 'Voice has no sound on it.'],
    ['a rejection', () => Promise.reject(new Error('the mixdown failed')), 'the mixdown failed'],
    ['a rejection without a message', () => Promise.reject(new Error('')), 'The sync failed.'],
    ['a throw before any promise', () => { throw new TypeError('not a function'); }, 'not a function'],
    ['a rejection with no error', () => Promise.reject('gone'), 'gone'],
  ];
  it.each(cases)('after %s', async (_what, sync, trouble) => {
    await expect(syncTrouble(sync)).resolves.toBe(trouble);
  });
});

describe('the thumbnails of a mouth symbol', () => {
  it('give each frame its drawing and one box for all, nested symbols placed', () => {
    const inner = symbol('N', [layer('NL', 'line', [span(0, 1, [stroke('n', [0, 0, 2, 0])])])]);
    const moved = { a: 1, b: 0, c: 0, d: 1, tx: 100, ty: 0 };
    const mouth = symbol('M', [layer('ML', 'line', [span(0, 1, [stroke('a', [0, 0, 2, 0])]), span(1, 1, [instance('i', 'N', { transform: moved })])])]);
    const thumbs = symbolThumbs(doc([], { library: library(mouth, inner) }), 'M')!;
    expect(thumbs.thumbs.map((items) => items.map((item) => item.element.id))).toEqual([['a'], ['n']]);
    expect(thumbs.box).toEqual([-1, -1, 101, 1]);
    expect(symbolThumbs(doc([]), 'M')).toBeNull();
  });

  it('leave clipped layers out', () => {
    const mouth = symbol('M', [layer('C', 'line', [span(0, 1, [stroke('c')])], { clip: { layerId: 'B' } }), layer('B', 'line', [span(0, 1, [stroke('b')])])]);
    const ids = symbolThumbs(doc([], { library: library(mouth) }), 'M')!.thumbs[0]!.map((item) => item.element.id);
    expect(ids).not.toContain('c');
  });
});

describe('lipSyncVoices', () => {
  it('lists the audio layers that have a sound, in layer order', () => {
    const d = doc([
      layer('A', 'audio', [span(0, 4)]),
      layer('B', 'audio', [span(0, 2), span(2, 2, [], { sound: { id: 'x', offset: 0 } })], { name: 'Bob' }),
      layer('L', 'line', [span(0, 2, [], { sound: { id: 'x', offset: 0 } })]),
      layer('C', 'audio', [span(0, 1, [], { sound: { id: 'y', offset: 0 } })], { name: 'Cy' }),
    ]);
    expect(lipSyncVoices(d)).toEqual([
      { layerId: 'B', name: 'Bob' },
      { layerId: 'C', name: 'Cy' },
    ]);
  });
});
