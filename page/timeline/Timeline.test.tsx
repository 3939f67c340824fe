import { renderToStaticMarkup } from 'react-dom/server';
import { describe, expect, it } from 'vitest';

import { START_EDITING } from '../app/mainWindow';
import { newLayer } from '../model/document';
import { doc as documentWith } from '../model/testing/builders';
import type { Workspace } from '../workspace/workspace';
import { rulerFrames, Timeline } from './Timeline';

const doc = documentWith([newLayer('a', 'Layer 1', 'line', '#000000ff', [{ start: 0, duration: 3, elements: [] }])]);

function workspace(changes: Partial<Workspace>): Workspace {
  const nothing = () => undefined;
  return {
    doc,
    version: 0,
    editing: { ...START_EDITING, frame: 1 },
    update: nothing,
    setFrame: nothing,
    chosenLayers: ['a'],
    setChosenLayers: nothing,
    swatches: [],
    pickColour: nothing,
    togglePlaying: nothing,
    setLoop: nothing,
    setWindowMode: nothing,
    dispatch: () => false,
    toast: nothing,
    stageRef: { current: null },
    onHover: nothing,
    instanceThumbs: null,
    onPick: nothing,
    onLipSync: nothing,
    recording: false,
    canRecord: false,
    onRecord: nothing,
    others: [],
    decodeCount: 0,
    ...changes,
  };
}

function recordButton(html: string): string {
  const match = /<button[^>]*class="timeline-record[^"]*"[^>]*>[^<]*<\/button>/.exec(html);
  if (!match) throw new Error('no record button');
  return match[0].replace(/&#x27;/g, "'");
}

describe('the record button', () => {
  it.each([
    [
      'without an audio layer',
      { recording: false, canRecord: false },
      ['class="timeline-record"', 'disabled=""', 'title="Live record: choose an audio layer first"', '>● Record<'],
    ],
    [
      'ready to record',
      { recording: false, canRecord: true },
      ['class="timeline-record"', 'title="Live record: the animation plays while the microphone runs, and what you say lands on these frames"', '>● Record<'],
    ],
    ['recording', { recording: true, canRecord: true }, ['class="timeline-record recording"', 'title="Stop recording"', '>■ Recording<']],
  ])('%s', (_what, state, parts) => {
    const button = recordButton(renderToStaticMarkup(<Timeline ws={workspace(state)} />));
    for (const part of parts) expect(button).toContain(part);
    if (state.canRecord) expect(button).not.toContain('disabled');
  });
});

describe("others' marks", () => {
  it('puts a bar one frame wide under the ruler and a line through the rows for each', () => {
    const html = renderToStaticMarkup(<Timeline ws={workspace({ others: [{ frame: 2, colour: '#ff0000' }] })} />);
    expect(html).toContain('class="timeline-other-bar" style="left:28px;width:14px;background:#ff0000"');
    expect(html).toContain('class="timeline-other-line" style="left:35px;background:#ff0000"');
  });
});

describe('the frame grid', () => {
  it('shows each span from its key frame over its held frames, and the current frame', () => {
    const html = renderToStaticMarkup(<Timeline ws={workspace({})} />);
    expect(html).toContain('class="timeline-span blank" style="left:0;width:42px" data-start="0" data-duration="3"');
    expect(html).toContain('class="timeline-current" style="left:14px;width:14px"');
  });
});

describe('the ruler', () => {
  it.each([
    ['from the start', 0, 12, [0, 4, 9]],
    ['a window inside', 7, 20, [9, 14, 19]],
    ['starting on a fifth', 9, 9, [9]],
    ['between fifths', 10, 13, []],
    ['far along', 2 ** 40, 2 ** 40 + 5, [2 ** 40 + 3]],
  ])('numbers the first frame and every fifth, %s', (_what, first, last, numbered) => {
    expect(rulerFrames(first, last)).toEqual(numbered);
  });

  it('numbers only the columns it shows, however long the timeline', () => {
    // One span held for 2^40 frames, as a peer's short message can make: numbering every fifth
    // frame of it would never finish.
    const long = documentWith([newLayer('a', 'Layer 1', 'line', '#000000ff', [{ start: 0, duration: 2 ** 40, elements: [] }])]);
    const html = renderToStaticMarkup(<Timeline ws={workspace({ doc: long })} />);
    const numbers = html.match(/class="timeline-ruler-number"/g) ?? [];
    expect(numbers.length).toBeGreaterThan(30);
    expect(numbers.length).toBeLessThan(60);
    expect(html).toContain('>200<');
  });
});
