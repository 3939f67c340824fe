import { afterEach, describe, expect, it, vi } from 'vitest';

import type { FileIo } from '../files/fileActions';
import { hasScenes } from '../model/document';
import type { Document } from '../model/types';
import { PlayerLink } from '../playback/playerLink';
import type { AudioEngine } from '../sound/audioEngine';
import { MainWindow } from './mainWindow';

// The engine's calls as the main window makes them.
function fakeAudio() {
  const calls: string[] = [];
  const audio = {
    onDecoded: () => {},
    play: (_doc: Document, from: number, to: number) => void calls.push(`play ${from}-${to}`),
    scrub: (_doc: Document, frame: number) => void calls.push(`scrub ${frame}`),
    stop: () => void calls.push('stop'),
    peaks: () => null,
    decode: async () => null,
  };
  return { audio: audio as unknown as AudioEngine, calls };
}

function setUp() {
  const io = {
    readFile: async () => new Uint8Array(),
    writeFile: async () => undefined,
    message: async () => undefined,
    hasScenes,
  } as unknown as FileIo;
  const { audio, calls } = fakeAudio();
  const main = new MainWindow(io, { player: new PlayerLink(async () => undefined), storage: undefined, audio });
  return { main, calls, audio };
}

// Animation frames run by hand, with a clock the test moves.
function manualFrames() {
  let now = 0;
  let pending: FrameRequestCallback | null = null;
  vi.stubGlobal('requestAnimationFrame', (cb: FrameRequestCallback) => {
    pending = cb;
    return 1;
  });
  vi.stubGlobal('cancelAnimationFrame', () => {
    pending = null;
  });
  vi.spyOn(performance, 'now').mockImplementation(() => now);
  return {
    runTo(ms: number) {
      now = ms;
      const cb = pending;
      pending = null;
      cb?.(ms);
    },
  };
}

afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

describe('the main window’s sound', () => {
  it('scrubs on every frame change while stopped at the master timeline, never inside a scene', () => {
    const { main, calls } = setUp();
    main.setFrame(3);
    expect(calls).toEqual([]); // a new drawing opens inside Scene 1
    main.update({ scope: [] });
    main.setFrame(4);
    main.setFrame(4);
    main.update({ frame: 6 });
    expect(calls).toEqual(['scrub 4', 'scrub 6']);
  });

  it('plays on the first frame and at every wrap inside the one open scene, and stops with playback', () => {
    const clock = manualFrames();
    const { main, calls } = setUp();
    const layer = main.scopeDoc().root.layers[0]!.id;
    // Three frames long: a key at frame 2 stretches the scene's layer.
    main.dispatch({ type: 'insertKeyframe', layerId: layer, frame: 2 });
    const length = 3;
    main.togglePlaying();
    clock.runTo(0);
    expect(calls).toEqual([`play 0-${length}`]);
    clock.runTo(1000 / 24 + 1); // frame 1: no new play
    clock.runTo((2 * 1000) / 24 + 1); // frame 2
    expect(calls).toEqual([`play 0-${length}`]);
    clock.runTo((3 * 1000) / 24 + 1); // wraps to frame 0
    expect(calls).toEqual([`play 0-${length}`, `play 0-${length}`]);
    main.togglePlaying();
    expect(calls.at(-1)).toBe('stop');
  });

  it('tells the timeline when a decode settles', () => {
    const { main, audio } = setUp();
    const before = main.decodeCount;
    audio.onDecoded();
    expect(main.decodeCount).toBe(before + 1);
  });
});
