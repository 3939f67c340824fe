// Sound in the real program: the microphone commands against the sine source that
// scripts/with-services.sh makes the default, sound that really reaches the null sink, and
// mixdown in the web view.
import { spawn } from 'node:child_process';

import { afterAll, beforeAll, describe, expect, it } from 'vitest';

import { type Kivo, startKivo } from './harness';

const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));

/** Records the null sink's monitor for `ms` and answers its loudest 16-bit sample. */
async function loudestOnTheSink(ms: number): Promise<number> {
  const parec = spawn('parec', ['--raw', '--format=s16le', '--channels=1', '--rate=16000', '-d', 'kivo_null.monitor']);
  const chunks: Buffer[] = [];
  parec.stdout.on('data', (c: Buffer) => chunks.push(c));
  await sleep(ms);
  parec.kill();
  await new Promise((r) => parec.once('close', r));
  const all = Buffer.concat(chunks);
  let loudest = 0;
  for (let at = 0; at + 1 < all.length; at += 2) loudest = Math.max(loudest, Math.abs(all.readInt16LE(at)));
  return loudest;
}

function u32(bytes: number[], at: number): number {
  return (bytes[at]! | (bytes[at + 1]! << 8) | (bytes[at + 2]! << 16)) + bytes[at + 3]! * 2 ** 24;
}

describe('sound', () => {
  let kivo: Kivo;
  beforeAll(async () => {
    kivo = await startKivo();
    await kivo.driver.wait(async () => (await kivo.driver.executeScript('return !!window.__kivoTest?.sound')) === true, 20_000);
  });
  afterAll(async () => kivo?.quit());

  it('records the default source into a mono take file that open_file reads back', async () => {
    expect(await kivo.invoke('stop_record')).toEqual({ ok: false, error: 'nothing is recording' });
    expect(await kivo.invoke('start_record')).toEqual({ ok: true, value: 44100 });
    expect(await kivo.invoke('start_record')).toEqual({ ok: false, error: 'already recording' });
    await sleep(1000);
    const stopped = await kivo.invoke('stop_record');
    expect(stopped.ok).toBe(true);
    const path = (stopped as { value: string }).value;
    expect(path).toMatch(new RegExp(`/kivo-said-${kivo.pid()}-\\d+\\.wav$`));
    const count = Number(/-(\d+)\.wav$/.exec(path)![1]);
    expect(count).toBeGreaterThan(0);
    const read = await kivo.invoke('open_file', { path });
    expect(read.ok).toBe(true);
    const bytes = (read as { bytes: number[] }).bytes;
    expect(bytes.length).toBe(44 + 2 * count);
    expect(u32(bytes, 24)).toBe(44100);
    expect(u32(bytes, 40)).toBe(2 * count);
  });

  it('lets a page start sound without a user gesture, and the sound reaches the sink', async () => {
    const state = await kivo.driver.executeAsyncScript(`
      const done = arguments[arguments.length - 1];
      const c = new AudioContext();
      window.__soundTestContext = c;
      const o = c.createOscillator();
      const g = c.createGain();
      g.gain.value = 0.5;
      o.connect(g).connect(c.destination);
      o.start();
      o.stop(c.currentTime + 6);
      setTimeout(() => done([c.state, c.currentTime]), 300);
    `);
    expect((state as [string, number])[0]).toBe('running');
    expect((state as [string, number])[1]).toBeGreaterThan(0);
    expect(await loudestOnTheSink(3500)).toBeGreaterThan(3000);
    await kivo.driver.executeScript('return window.__soundTestContext.close()');
  });

  it('records a take onto an audio layer while the drawing plays, with its waveform, and undoes it in one step', async () => {
    const d = kivo.driver;
    // A hundred frames to play through, and a new sound layer chosen as the lead.
    await d.executeScript(`
      const main = window.__kivoTest.main;
      main.dispatch({ type: 'insertKeyframe', layerId: main.scopeDoc().root.layers[0].id, frame: 99 });
      document.querySelector('button[title="Add a sound layer"]').click();
    `);
    await d.wait(async () => (await d.executeScript('return !document.querySelector(".timeline-record").disabled')) === true, 5000);
    const fps = (await d.executeScript('const f = window.__kivoTest.main.doc().settings.fps; return f.num / f.den')) as number;
    await d.executeScript('document.querySelector(".timeline-record").click()');
    await d.wait(async () => (await d.executeScript('return document.querySelector(".timeline-record").textContent')) === '■ Recording', 5000);
    await sleep(2000);
    await d.executeScript('document.querySelector(".timeline-record").click()');
    const toastText = async () => (await d.executeScript('return document.querySelector(".toast")?.textContent ?? ""')) as string;
    await d.wait(async () => /^Recorded \d+ frames\.$/.test(await toastText()), 10_000);
    const frames = Number(/\d+/.exec(await toastText())![0]);
    // The take's own length in frames, from the WAV that became the sound.
    const [bytes, rate] = (await d.executeScript(`
      const s = Object.values(window.__kivoTest.main.doc().sounds)[0];
      return [s.data.length, new DataView(s.data.buffer, s.data.byteOffset).getUint32(24, true)];
    `)) as [number, number];
    expect(frames).toBe(Math.max(1, Math.ceil(((bytes - 44) / 2 / rate) * fps)));
    // The services' sine source renders whole 2 s blocks ahead of time, so a take of about
    // 2 s holds one or two of them, never a partial one.
    const blocks = Math.round(frames / (2 * fps));
    expect(blocks).toBeGreaterThanOrEqual(1);
    expect(Math.abs(frames - blocks * 2 * fps)).toBeLessThanOrEqual(1);
    expect(await d.executeScript('return window.__kivoTest.main.editing.playing')).toBe(false);

    const waveform = () => d.executeScript('return document.querySelector(".timeline-span.sound .timeline-wave path")?.getAttribute("d") ?? ""');
    await d.wait(async () => ((await waveform()) as string).length > 100, 10_000);

    const sounds = () => d.executeScript('return Object.keys(window.__kivoTest.main.doc().sounds).length');
    expect(await sounds()).toBe(1);
    // The timeline shows a change with the next frame it renders.
    const soundSpans = async () => (await d.executeScript('return document.querySelectorAll(".timeline-span.sound").length')) as number;
    await d.executeScript('window.__kivoTest.main.undo()');
    expect(await sounds()).toBe(0);
    await d.wait(async () => (await soundSpans()) === 0, 5000);
    await d.executeScript('window.__kivoTest.main.redo()');
    expect(await sounds()).toBe(1);
    await d.wait(async () => (await soundSpans()) === 1, 5000);
  });

  it('plays the drawing’s sound in the main window and in the playback window', async () => {
    const d = kivo.driver;
    await d.executeScript('const m = window.__kivoTest.main; m.setFrame(0); m.togglePlaying();');
    expect(await loudestOnTheSink(2500)).toBeGreaterThan(1000);
    await d.executeScript('window.__kivoTest.main.togglePlaying()');
    await sleep(300);

    const main = await d.getWindowHandle();
    await d.executeScript('window.__kivoTest.main.setWindowMode(true)');
    await d.wait(async () => (await d.getAllWindowHandles()).length === 2, 10_000);
    const player = (await d.getAllWindowHandles()).find((h) => h !== main)!;
    await d.switchTo().window(player);
    await d.wait(async () => (await d.executeScript('return !!window.__kivoTest?.player?.doc')) === true, 10_000);
    await d.switchTo().window(main);
    await d.executeScript('const m = window.__kivoTest.main; m.setFrame(0); m.togglePlaying();');
    expect(await loudestOnTheSink(2500)).toBeGreaterThan(1000);
    await d.executeScript('window.__kivoTest.main.togglePlaying(); window.__kivoTest.main.setWindowMode(false);');
  });

  it('mixes a drawing down to 16 kHz mono with the length its frames give', async () => {
    const facts = (await kivo.driver.executeAsyncScript(`
      const done = arguments[arguments.length - 1];
      (async () => {
        const { mixFacts, encodeWav } = window.__kivoTest.sound;
        // One second of a 440 Hz tone at 44.1 kHz, placed at frame 6 of a 30000/1001 drawing.
        const rate = 44100, n = rate;
        const tone = new Float32Array(n).map((_, i) => 0.5 * Math.sin((2 * Math.PI * 440 * i) / rate));
        const data = encodeWav({ numberOfChannels: 1, length: n, sampleRate: rate, duration: 1, getChannelData: () => tone });
        const doc = {
          settings: { width: 100, height: 100, fps: { num: 30000, den: 1001 }, background: '#ffffffff' },
          library: {}, images: {}, root: { layers: [] },
          sounds: { t: { id: 't', name: 't', format: 'wav', data } },
        };
        return mixFacts({ doc, from: 0, to: 59, placements: [{ soundId: 't', start: 6, duration: 30, offset: 0 }], rate: 16000, channels: 1 });
      })().then(done, (e) => done({ error: String(e) }));
    `)) as Record<string, number>;
    const frames = Math.ceil(((60 * 1001) / 30000) * 16000);
    expect(facts).toEqual({ bytes: 44 + 2 * frames, channels: 1, rate: 16000, dataSize: 2 * frames, loudest: expect.any(Number) });
    expect(facts.loudest).toBeGreaterThan(10000);
  });

  it('mixes the same samples as one render of the whole run would', async () => {
    const result = (await kivo.driver.executeAsyncScript(`
      const done = arguments[arguments.length - 1];
      (async () => {
        const { mixdown, encodeWav } = window.__kivoTest.sound;
        const tone = (hz, seconds, rate) => {
          const data = new Float32Array(seconds * rate).map((_, i) => 0.3 * Math.sin((2 * Math.PI * hz * i) / rate));
          return encodeWav({ numberOfChannels: 1, length: data.length, sampleRate: rate, duration: seconds, getChannelData: () => data });
        };
        const sounds = { a: tone(440, 2, 44100), b: tone(660, 1, 48000) };
        const doc = {
          settings: { width: 100, height: 100, fps: { num: 30000, den: 1001 }, background: '#ffffffff' },
          library: {}, images: {}, root: { layers: [] },
          sounds: Object.fromEntries(Object.entries(sounds).map(([id, data]) => [id, { id, name: id, format: 'wav', data }])),
        };
        const placements = [
          { soundId: 'a', start: 7, duration: 40, offset: 3 },
          { soundId: 'b', start: 20, duration: 30, offset: 0 },
          { soundId: 'a', start: 150, duration: 20, offset: 0 },
        ];
        const from = 5, to = 199, rate = 48000, fps = 30000 / 1001;
        const wav = await mixdown(doc, from, to, placements, rate, 2);
        // The whole run on one context, as the plain reading of the mix has it.
        const length = Math.ceil(((to - from + 1) * 1001 * rate) / 30000);
        const whole = new OfflineAudioContext(2, length, rate);
        const decoded = {};
        for (const id of ['a', 'b']) decoded[id] = await whole.decodeAudioData(sounds[id].slice().buffer);
        for (const p of placements) {
          const first = Math.max(from, p.start), end = Math.min(p.start + p.duration, to + 1);
          const node = whole.createBufferSource();
          node.buffer = decoded[p.soundId];
          node.connect(whole.destination);
          node.start((first - from) / fps, (first - p.start + p.offset) / fps, (end - first) / fps);
        }
        const reference = encodeWav(await whole.startRendering());
        const got = new Int16Array(wav.buffer, 44), want = new Int16Array(reference.buffer, 44);
        let worst = 0, loud = 0;
        for (let i = 0; i < want.length; i++) {
          worst = Math.max(worst, Math.abs(got[i] - want[i]));
          loud = Math.max(loud, Math.abs(want[i]));
        }
        return { sameLength: wav.length === reference.length, worst, loud };
      })().then(done, (e) => done({ error: String(e) }));
    `)) as Record<string, unknown>;
    expect(result).toEqual({ sameLength: true, worst: 0, loud: expect.any(Number) });
    expect(result.loud as number).toBeGreaterThan(5000);
  });
});
