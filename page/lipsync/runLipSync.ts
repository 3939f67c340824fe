// One sync: the voice mixed down, listened to, and its cues laid onto the mouth's layer.
import { errorText } from '../bridge/errorText';
import { fps, layerOfElement } from '../model';
import type { Command, Document, Id, Mouths, SoundPlacement } from '../model/types';
import { mouthKeys, parseMouthCues } from './mouthCues';

export interface LipSyncHost {
  /** The chosen instance's id, the document of the open scope and the frame shown, at the start. */
  readonly instanceId: Id | null;
  readonly doc: Document;
  readonly frame: number;
  mixdown(doc: Document, from: number, to: number, placements: readonly SoundPlacement[], rate: number, channels: number): Promise<Uint8Array | null>;
  listen(wav: Uint8Array): Promise<string>;
  dispatch(command: Command): unknown;
  toast(text: string): void;
}

/** null when the mouth is synced; otherwise the sentence that says why not. */
export async function runLipSync(host: LipSyncHost, mouths: Mouths, voiceLayerId: Id): Promise<string | null> {
  const { instanceId, doc, frame } = host;
  const layerId = instanceId === null ? null : layerOfElement(doc, frame, instanceId);
  const voice = doc.root.layers.find((layer) => layer.id === voiceLayerId);
  if (instanceId === null || layerId === null || !voice) return 'The instance or the voice is not there any more.';

  const placements: SoundPlacement[] = [];
  for (const span of voice.spans) {
    if (span.sound && Object.hasOwn(doc.sounds, span.sound.id)) {
      placements.push({ soundId: span.sound.id, start: span.start, duration: span.duration, offset: span.sound.offset });
    }
  }
  if (placements.length === 0) return `${voice.name} has no sound on it.`;
  const from = placements[0]!.start;
  const to = Math.max(...placements.map((p) => p.start + p.duration));

  let wav: Uint8Array | null;
  try {
    wav = await host.mixdown(doc, from, to - 1, placements, 16000, 1);
  } catch {
    wav = null;
  }
  if (!wav) return 'The voice could not be read.';
  let text: string;
  try {
    text = await host.listen(wav);
  } catch (error) {
    return `The voice could not be listened to: ${errorText(error)}`;
  }

  const keys = mouthKeys(parseMouthCues(text), mouths, from, to, fps(doc.settings));
  try {
    host.dispatch({ type: 'lipSync', layerId, frame, instanceId, from, to, keys, mouths });
  } catch (error) {
    return errorText(error);
  }
  host.toast(`Lip synced over frames ${from + 1}-${to}`);
  return null;
}
