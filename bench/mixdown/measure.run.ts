// Measures, in the real web view and against Debian's ffmpeg in the same run: mixing a
// 10-minute document with 20 placements of a few seconds of WAV each down to 48 kHz stereo.
// ffmpeg mixes the same files at the same offsets (adelay + amix, no normalising) into the
// same format. Rounds alternate; the figures go as JSON to MIXDOWN_BENCH_OUT.
import { spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, statSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { writeFileSync } from 'node:fs';

import { expect, it } from 'vitest';

import { startKivo } from '../../e2e/harness';

const FPS = 24;
const FRAMES = 10 * 60 * FPS;
const PLACEMENTS = 20;
const SECONDS_EACH = 4;
const ROUNDS = 3;
const FFMPEG = process.env.KIVO_FFMPEG ?? 'ffmpeg';

// The 20 sounds: tones of different pitches, some mono, some stereo, at 44.1 and 48 kHz.
function makeSounds(dir: string): { path: string; start: number }[] {
  const out = [];
  for (let i = 0; i < PLACEMENTS; i++) {
    const path = join(dir, `s${i}.wav`);
    const rate = i % 2 ? 44100 : 48000;
    const layout = i % 3 ? 'mono' : 'stereo';
    const made = spawnSync(FFMPEG, [
      '-v', 'error', '-y', '-f', 'lavfi', '-i', `sine=frequency=${220 + 30 * i}:sample_rate=${rate}:duration=${SECONDS_EACH}`,
      '-af', `aformat=channel_layouts=${layout}`, '-c:a', 'pcm_s16le', path,
    ]);
    if (made.status !== 0) throw new Error(String(made.stderr));
    out.push({ path, start: Math.floor((i * (FRAMES - SECONDS_EACH * FPS)) / PLACEMENTS) });
  }
  return out;
}

function ffmpegMix(sounds: { path: string; start: number }[], target: string): number {
  const inputs = sounds.flatMap((s) => ['-i', s.path]);
  const delays = sounds.map((s, i) => `[${i}]aresample=48000,aformat=channel_layouts=stereo,adelay=${Math.round((s.start / FPS) * 1000)}:all=1[d${i}]`);
  const graph = `${delays.join(';')};${sounds.map((_, i) => `[d${i}]`).join('')}amix=inputs=${sounds.length}:normalize=0:duration=longest,apad=whole_dur=${FRAMES / FPS}[out]`;
  const start = performance.now();
  const run = spawnSync(FFMPEG, ['-v', 'error', '-y', ...inputs, '-filter_complex', graph, '-map', '[out]', '-ar', '48000', '-ac', '2', '-c:a', 'pcm_s16le', '-t', String(FRAMES / FPS), target]);
  const seconds = (performance.now() - start) / 1000;
  if (run.status !== 0) throw new Error(String(run.stderr));
  return seconds;
}

const MIX_SCRIPT = `
  const [wavs, starts, frames, fps, each] = arguments;
  const done = arguments[arguments.length - 1];
  (async () => {
    const { mixdown } = window.__kivoTest.sound;
    const sounds = {};
    wavs.forEach((b64, i) => {
      const bin = atob(b64);
      const data = new Uint8Array(bin.length);
      for (let j = 0; j < bin.length; j++) data[j] = bin.charCodeAt(j);
      sounds['s' + i] = { id: 's' + i, name: 's' + i, format: 'wav', data };
    });
    const doc = { settings: { width: 1920, height: 1080, fps: { num: fps, den: 1 }, background: '#ffffffff' }, sounds, library: {}, images: {}, root: { layers: [] } };
    const placements = starts.map((start, i) => ({ soundId: 's' + i, start, duration: each * fps, offset: 0 }));
    const t = performance.now();
    const wav = await mixdown(doc, 0, frames - 1, placements, 48000, 2);
    const seconds = (performance.now() - t) / 1000;
    let loud = 0;
    const samples = new Int16Array(wav.buffer, 44);
    for (let i = 0; i < samples.length; i += 97) loud = Math.max(loud, Math.abs(samples[i]));
    return { seconds, bytes: wav.length, loud };
  })().then(done, (e) => done({ error: String(e && e.stack || e) }));
`;

it('measures', async () => {
  const dir = mkdtempSync(join(tmpdir(), 'kivo-mixdown-'));
  const kivo = await startKivo();
  try {
    const sounds = makeSounds(dir);
    const wavs = sounds.map((s) => readFileSync(s.path).toString('base64'));
    await kivo.driver.wait(async () => (await kivo.driver.executeScript('return !!window.__kivoTest?.sound')) === true, 20_000);
    await kivo.driver.manage().setTimeouts({ script: 280_000 });
    const kivoSeconds: number[] = [];
    const ffmpegSeconds: number[] = [];
    let bytes = 0;
    for (let r = 0; r < ROUNDS; r++) {
      const f = (await kivo.driver.executeAsyncScript(MIX_SCRIPT, wavs, sounds.map((s) => s.start), FRAMES, FPS, SECONDS_EACH)) as Record<string, number | string>;
      expect(f.error).toBeUndefined();
      expect(f.loud as number).toBeGreaterThan(1000); // the sounds really are in the mix
      kivoSeconds.push(f.seconds as number);
      bytes = f.bytes as number;
      const target = join(dir, 'ffmpeg.wav');
      ffmpegSeconds.push(ffmpegMix(sounds, target));
      expect(statSync(target).size).toBeGreaterThan(44 + 4 * 48000 * (FRAMES / FPS - 1));
    }
    expect(bytes).toBe(44 + 4 * 48000 * (FRAMES / FPS));
    writeFileSync(process.env.MIXDOWN_BENCH_OUT ?? '/dev/stdout', JSON.stringify({ kivoSeconds, ffmpegSeconds, soundSeconds: FRAMES / FPS }));
  } finally {
    await kivo.quit();
    rmSync(dir, { recursive: true, force: true });
  }
});
