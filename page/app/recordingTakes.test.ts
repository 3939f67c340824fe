import { describe, expect, it, vi } from 'vitest';
import { applyCommand } from '../commands';
import { doc as makeDoc, layer, span } from '../model/testing/builders';
import type { Command, Document, Sound } from '../model/types';
import type { DecodedSound } from '../sound/audioEngine';
import { LiveRecording, NO_AUDIO_LAYER, NOTHING_RECORDED, recordLayer, TAKE_KEPT, takeLength, takeName, type TakeHost } from './recordingTakes';

interface HostOptions {
  start?: () => Promise<unknown>;
  stop?: () => Promise<string | null>;
  seconds?: number | null;
  read?: () => Promise<Uint8Array>;
  // Replaces applying the command to the document.
  dispatch?: (command: Command) => boolean;
}

function fakeHost(doc: Document, options: HostOptions = {}) {
  const log: string[] = [];
  const state = {
    doc,
    frame: 0,
    chosen: ['voice'],
    playing: false,
    commands: [] as Command[],
    toasts: [] as string[],
    errors: [] as string[],
  };
  const host: TakeHost = {
    scopeDoc: () => state.doc,
    frame: () => state.frame,
    chosenLayers: () => state.chosen,
    playFromHere: () => {
      state.playing = true;
      log.push('play');
    },
    stopPlaying: () => {
      state.playing = false;
      log.push('stop playing');
    },
    dispatch: (command) => {
      state.commands.push(command);
      if (options.dispatch) return options.dispatch(command);
      state.doc = applyCommand(state.doc, command);
      return true;
    },
    toast: (text) => void state.toasts.push(text),
    showError: async (text) => void state.errors.push(text),
    decode: async (sound: Sound) =>
      options.seconds === null ? null : ({ buffer: { duration: options.seconds ?? 2.5 }, peaks: new Float32Array(0), sound } as unknown as DecodedSound),
    startRecord: options.start ?? (async () => 44100),
    stopRecord: async () => {
      log.push('stop_record');
      return options.stop ? options.stop() : '/tmp/kivo-said-1-100.wav';
    },
    readFile: options.read ?? (async () => new Uint8Array([1, 2, 3])),
    changed: () => undefined,
  };
  return { host, state, log };
}

const voiceDoc = (spans = [span(0, 100)]) => makeDoc([layer('voice', 'audio', spans), layer('ink', 'line', [span(0, 100)])]);

describe('live recording', () => {
  it('needs an audio lead layer of the open timeline', async () => {
    const d = voiceDoc();
    expect(recordLayer(d, ['ink', 'voice'])?.id).toBe('voice');
    expect(recordLayer(d, ['voice', 'ink'])).toBeNull();
    expect(recordLayer(d, [])).toBeNull();
    const { host, state } = fakeHost(d);
    state.chosen = ['ink'];
    const takes = new LiveRecording(host);
    expect(takes.canRecord(d, state.chosen)).toBe(false);
    await takes.toggleRecording();
    expect(state.toasts).toEqual([NO_AUDIO_LAYER]);
    expect(takes.take).toBeNull();
  });

  it('records a take onto the layer at its first frame, in one step, and says how long it is', async () => {
    const { host, state, log } = fakeHost(voiceDoc());
    state.frame = 12;
    const takes = new LiveRecording(host);
    await takes.toggleRecording();
    expect(takes.take).toEqual({ layerId: 'voice', from: 12 });
    expect(state.playing).toBe(true);
    expect(takes.canRecord(state.doc, [])).toBe(true);
    state.frame = 40;
    await takes.toggleRecording();
    expect(takes.take).toBeNull();
    expect(log).toEqual(['play', 'stop playing', 'stop_record']);
    expect(state.commands).toHaveLength(1);
    const batch = state.commands[0] as Extract<Command, { type: 'batch' }>;
    const added = batch.commands[0] as Extract<Command, { type: 'addSound' }>;
    expect(added.sound).toMatchObject({ format: 'wav', data: new Uint8Array([1, 2, 3]) });
    expect(added.sound.name).toMatch(/^Take \d{1,2}:\d{2}:\d{2}/);
    expect(batch.commands[1]).toEqual({ type: 'setSound', layerId: 'voice', frame: 12, soundId: added.sound.id, length: 60 });
    expect(state.toasts).toEqual(['Recorded 60 frames.']);
    const voice = state.doc.root.layers[0]!;
    expect(voice.spans.find((s) => s.start === 12)?.sound).toEqual({ id: added.sound.id, offset: 0 });
  });

  it('clears the take and playing before the stop is awaited', async () => {
    let finish: (path: string | null) => void = () => undefined;
    const { host, state } = fakeHost(voiceDoc(), { stop: () => new Promise((r) => (finish = r)) });
    const takes = new LiveRecording(host);
    await takes.toggleRecording();
    const stopping = takes.stopRecording();
    expect(takes.take).toBeNull();
    expect(state.playing).toBe(false);
    finish(null);
    await stopping;
    expect(state.commands).toEqual([]);
    expect(state.toasts).toEqual([]);
  });

  it('shows the native error in a dialog when the microphone will not open or the stop fails', async () => {
    const failing = fakeHost(voiceDoc(), { start: async () => Promise.reject(new Error('No microphone was found.')) });
    const takes = new LiveRecording(failing.host);
    await takes.toggleRecording();
    expect(failing.state.errors).toEqual(['Kivo could not open the microphone.\n\nNo microphone was found.']);
    expect(takes.take).toBeNull();
    expect(failing.state.playing).toBe(false);

    const badStop = fakeHost(voiceDoc(), { stop: async () => Promise.reject(new Error('nothing is recording')) });
    const again = new LiveRecording(badStop.host);
    await again.toggleRecording();
    await again.toggleRecording();
    expect(badStop.state.errors).toEqual(['The recording stopped badly.\n\nnothing is recording']);
    expect(badStop.state.commands).toEqual([]);
  });

  it('keeps a take whose file could not be written, and the next press of the button saves it', async () => {
    const kept = `No space left on device (os error 28)\n\n${TAKE_KEPT}`;
    const answers: Array<() => Promise<string | null>> = [async () => Promise.reject(new Error(kept)), async () => '/tmp/kivo-said-1-100.wav'];
    const { host, state, log } = fakeHost(voiceDoc(), { stop: () => answers.shift()!() });
    state.frame = 7;
    const takes = new LiveRecording(host);
    await takes.toggleRecording();
    await takes.toggleRecording();
    expect(state.errors).toEqual([`The recording stopped badly.\n\n${kept}`]);
    expect(takes.take).toEqual({ layerId: 'voice', from: 7 });
    expect(takes.canRecord(state.doc, [])).toBe(true);
    // Playback moving on never stops a take that is only waiting for its file.
    state.frame = 99;
    takes.checkAutoStop();
    expect(log.filter((l) => l === 'stop_record')).toHaveLength(1);

    state.frame = 30;
    await takes.toggleRecording();
    expect(log.filter((l) => l === 'stop_record')).toHaveLength(2);
    expect(takes.take).toBeNull();
    expect(state.toasts).toEqual(['Recorded 60 frames.']);
    const batch = state.commands[0] as Extract<Command, { type: 'batch' }>;
    expect(batch.commands[1]).toMatchObject({ layerId: 'voice', frame: 7 });
  });

  it.each([
    ['the file cannot be read back', { read: async () => Promise.reject(new Error('Permission denied (os error 13)')) }, /^The take could not be read back: Permission denied \(os error 13\)\. Its file is \/tmp\/kivo-said-1-100\.wav$/],
    ['its layer is gone', { dispatch: (): boolean => { throw new Error('No layer voice'); } }, /^The take could not be placed on its layer: No layer voice\. Its file is \/tmp\/kivo-said-1-100\.wav$/],
    ['the drawing takes no change', { dispatch: (): boolean => false }, /^The take could not be placed on its layer: the drawing took no change\. Its file is /],
  ] as const)('says so instead of "Recorded" when %s, also at an automatic stop', async (_, options, toast) => {
    for (const automatic of [false, true]) {
      const { host, state } = fakeHost(voiceDoc(), options);
      state.frame = automatic ? 99 : 3;
      const takes = new LiveRecording(host);
      await takes.toggleRecording();
      if (!automatic) await takes.toggleRecording();
      await vi.waitFor(() => expect(state.toasts).toHaveLength(1));
      expect(state.toasts[0]).toMatch(toast);
      expect(takes.take).toBeNull();
    }
  });

  it('drops a take that the native side did not keep', async () => {
    const { host, state } = fakeHost(voiceDoc(), { stop: async () => Promise.reject(new Error('fetch failed')) });
    const takes = new LiveRecording(host);
    await takes.toggleRecording();
    await takes.toggleRecording();
    expect(state.errors).toEqual(['The recording stopped badly.\n\nfetch failed']);
    expect(takes.take).toBeNull();
  });

  it('says nothing was recorded when the take does not decode', async () => {
    const { host, state } = fakeHost(voiceDoc(), { seconds: null });
    const takes = new LiveRecording(host);
    await takes.toggleRecording();
    await takes.stopRecording();
    expect(state.toasts).toEqual([NOTHING_RECORDED]);
    expect(state.commands).toEqual([]);
  });

  it('stops by itself at a later sound on its layer or at the last frame, not inside the sound it began in', async () => {
    const withSounds = voiceDoc([
      span(0, 20, [], { sound: { id: 'gone', offset: 0 } }),
      span(20, 10),
      span(30, 70, [], { sound: { id: 'later', offset: 0 } }),
    ]);
    const { host, state, log } = fakeHost(withSounds);
    state.frame = 5;
    const takes = new LiveRecording(host);
    await takes.toggleRecording();
    for (const f of [6, 19, 20, 29]) {
      state.frame = f;
      takes.checkAutoStop();
      expect(takes.take).not.toBeNull();
    }
    state.frame = 30;
    takes.checkAutoStop();
    expect(takes.take).toBeNull();
    expect(log).toContain('stop_record');

    const last = fakeHost(voiceDoc());
    last.state.frame = 99;
    const atEnd = new LiveRecording(last.host);
    await atEnd.toggleRecording();
    expect(atEnd.take).toBeNull();
    expect(last.log).toContain('stop_record');
  });

  it('counts a take in whole frames, at least one', () => {
    const d = voiceDoc();
    expect(takeLength(2.5, d)).toBe(60);
    expect(takeLength(0.01, d)).toBe(1);
    expect(takeLength(0, d)).toBe(1);
    expect(takeLength(1.0001, d)).toBe(25);
  });

  it('names a take by the time of day with seconds', () => {
    const at = new Date(2026, 0, 2, 15, 4, 5);
    expect(takeName(at)).toBe('Take ' + at.toLocaleTimeString(undefined, { hour: 'numeric', minute: '2-digit', second: '2-digit' }));
    expect(takeName(at)).toMatch(/05/);
  });
});
