// Where the document's sounds play on the master timeline.
import { hiddenLayers } from './document';
import type { Document, SoundPlacement, Timeline } from './types';

function audioPlacements(doc: Document, timeline: Timeline, shift: number, out: SoundPlacement[]): void {
  const hidden = hiddenLayers(timeline.layers);
  for (const layer of timeline.layers) {
    if (layer.kind !== 'audio' || hidden.has(layer.id)) continue;
    for (const span of layer.spans) {
      if (!span.sound || !Object.hasOwn(doc.sounds, span.sound.id)) continue;
      out.push({ soundId: span.sound.id, start: span.start + shift, duration: span.duration, offset: span.sound.offset });
    }
  }
}

export function soundPlacements(doc: Document): SoundPlacement[] {
  const out: SoundPlacement[] = [];
  audioPlacements(doc, doc.root, 0, out);
  for (const layer of doc.root.layers) {
    if (layer.kind !== 'scenes') continue;
    for (const span of layer.spans) {
      const first = span.elements[0];
      if (first?.type !== 'instance' || !Object.hasOwn(doc.library, first.symbolId)) continue;
      audioPlacements(doc, doc.library[first.symbolId]!.timeline, span.start, out);
    }
  }
  return out;
}
