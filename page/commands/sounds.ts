// Sounds of the document and the audio layers that play them.
import { castDraft, type Draft } from 'immer';
import type { CommandOf, Document } from '../model/types';
import { checkFrame, noSound, notAudio } from './errors';
import { draftLayer, requireLayer } from './locate';
import { keyAt } from './spans';

export function addSound(draft: Draft<Document>, _doc: Document, command: CommandOf<'addSound'>): void {
  draft.sounds[command.sound.id] = castDraft(command.sound);
}

export function setSound(draft: Draft<Document>, doc: Document, command: CommandOf<'setSound'>): void {
  const place = requireLayer(doc, command.layerId);
  if (place.layer.kind !== 'audio') throw notAudio(place.layer.id);
  const frame = checkFrame(command.frame);
  const soundId = command.soundId;
  if (soundId !== null && (typeof soundId !== 'string' || !Object.hasOwn(doc.sounds, soundId))) throw noSound(String(soundId));
  const { spans, index } = keyAt(place.layer.spans, frame);
  const layer = draftLayer(draft, place);
  if (spans !== place.layer.spans) layer.spans = castDraft(spans);
  const span = layer.spans[index]!;
  if (soundId === null) {
    if (span.sound) delete span.sound;
    return;
  }
  if (span.sound?.id !== soundId || span.sound.offset !== 0) span.sound = { id: soundId, offset: 0 };
  const length = command.length;
  if (index === layer.spans.length - 1 && length !== undefined) {
    span.duration = Math.max(span.duration, length);
  }
}
