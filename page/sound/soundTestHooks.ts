// Lends mixdown and WAV encoding to end-to-end tests and the mixdown benchmark (only under
// WebDriver), with a helper that mixes a document built in the page and answers the WAV's facts.
import { exposeForTests } from '../bridge/testHooks';
import type { Document, SoundPlacement } from '../model';
import { encodeWav } from './encodeWav';
import { mixdown } from './mixdown';

interface MixRequest {
  doc: Document;
  from: number;
  to: number;
  placements?: SoundPlacement[];
  rate?: number;
  channels?: number;
}

/** The header fields and the loudest sample of a mix, or null when nothing sounds. */
async function mixFacts(request: MixRequest): Promise<{ bytes: number; channels: number; rate: number; dataSize: number; loudest: number } | null> {
  const wav = await mixdown(request.doc, request.from, request.to, request.placements, request.rate, request.channels);
  if (!wav) return null;
  const view = new DataView(wav.buffer, wav.byteOffset, wav.byteLength);
  let loudest = 0;
  for (let at = 44; at + 1 < wav.length; at += 2) loudest = Math.max(loudest, Math.abs(view.getInt16(at, true)));
  return { bytes: wav.length, channels: view.getUint16(22, true), rate: view.getUint32(24, true), dataSize: view.getUint32(40, true), loudest };
}

exposeForTests('sound', { mixdown, encodeWav, mixFacts });
