// The audio layers of a timeline that a mouth can be synced to.
import type { Document, Id } from '../model/types';

export interface LipSyncVoice {
  readonly layerId: Id;
  readonly name: string;
}

/** The root layers of kind "audio" with at least one span that has a sound, in layer order. */
export function lipSyncVoices(doc: Document): LipSyncVoice[] {
  return doc.root.layers.filter((layer) => layer.kind === 'audio' && layer.spans.some((span) => span.sound)).map((layer) => ({ layerId: layer.id, name: layer.name }));
}
