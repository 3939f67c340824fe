// Sounds of the document and the audio layers that play them.
import type { CommandOf } from '../model/types';
import { checkFrame, noSound, notAudio } from './errors';
import { requireLayer } from './locate';
import { keyAt } from './spans';
import { setMember, type Working } from './working';

export function addSound(work: Working, command: CommandOf<'addSound'>): void {
  setMember(work.map('sounds'), command.sound.id, command.sound);
}

export function setSound(work: Working, command: CommandOf<'setSound'>): void {
  const place = requireLayer(work, command.layerId);
  if (place.layer.kind !== 'audio') throw notAudio(place.layer.id);
  const frame = checkFrame(command.frame);
  const soundId = command.soundId;
  if (soundId !== null && (typeof soundId !== 'string' || !Object.hasOwn(work.doc.sounds, soundId))) throw noSound(String(soundId));
  const { index, made } = keyAt(place.layer.spans, () => work.spans(place), frame);
  const spans = made ? work.spans(place) : place.layer.spans;
  const span = spans[index]!;
  if (soundId === null) {
    if (span.sound) delete work.span(place, index).sound;
    return;
  }
  const last = index === spans.length - 1;
  const duration = last && command.length !== undefined ? Math.max(span.duration, command.length) : span.duration;
  const sounds = span.sound?.id !== soundId || span.sound.offset !== 0;
  if (!sounds && Object.is(duration, span.duration)) return;
  const edited = work.span(place, index);
  if (sounds) edited.sound = { id: soundId, offset: 0 };
  edited.duration = duration;
}
