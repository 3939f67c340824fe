// Onion skins: the lead layer's previous and next drawings, faint and tinted under the frame
// being drawn, while the view's onion switch is on.
import { elementsAt } from '../model/render';
import type { Document, Id, Layer } from '../model/types';
import type { OnionSkin } from '../render/renderSpec';

const PREVIOUS_COLOUR = '#d03030ff';
const NEXT_COLOUR = '#2a9a40ff';
const SKIN_OPACITY = 0.3;

/** Whether a stored view's onion value turns the skins on. */
export function onionOn(onion: unknown): boolean {
  return onion === true;
}

/** The drawings before and after the one the layer shows at `frame` (past its end: its last). */
function neighbourKeys(layer: Layer, frame: number): { previous: number | null; next: number | null } {
  const spans = layer.spans;
  let index = spans.findIndex((s) => frame >= s.start && frame < s.start + s.duration);
  if (index < 0) return { previous: spans.length > 0 && frame >= 0 ? spans[spans.length - 1]!.start : null, next: null };
  return {
    previous: index > 0 ? spans[index - 1]!.start : null,
    next: index + 1 < spans.length ? spans[index + 1]!.start : null,
  };
}

/** The skins of the lead layer around `frame`, the previous drawing first; none without the layer. */
export function onionSkins(doc: Document, leadId: Id | undefined, frame: number): OnionSkin[] {
  const layer = doc.root.layers.find((l) => l.id === leadId);
  if (!layer) return [];
  const { previous, next } = neighbourKeys(layer, frame);
  const skins: OnionSkin[] = [];
  for (const [at, color] of [[previous, PREVIOUS_COLOUR], [next, NEXT_COLOUR]] as const) {
    if (at === null) continue;
    const elements = elementsAt(doc, at, { guides: false }).filter((item) => item.layerId === layer.id);
    if (elements.length > 0) skins.push({ elements, color, opacity: SKIN_OPACITY });
  }
  return skins;
}
