// Where a drawing edit lands: the lead layer at the current frame. A layer that cannot take it
// refuses with a sentence for a toast; a frame that is not the layer's key frame gets one first,
// so a stroke never changes frames it was not drawn on.
import { isHidden, spanAt } from '../model/document';
import type { Command, Document, Element, Id, Layer, LayerKind } from '../model/types';

export type DrawingTarget =
  | { readonly ok: true; readonly layer: Layer; readonly frame: number }
  | { readonly ok: false; readonly refusal: string };

function isLocked(layers: readonly Layer[], layer: Layer): boolean {
  const byId = new Map(layers.map((l) => [l.id, l]));
  const seen = new Set<Id>();
  let current: Layer | undefined = layer;
  while (current && !seen.has(current.id)) {
    if (current.locked) return true;
    seen.add(current.id);
    current = current.parentId === undefined ? undefined : byId.get(current.parentId);
  }
  return false;
}

/** What each layer that cannot be drawn on is, as the user knows it. */
const KIND_WORDS: Readonly<Record<LayerKind, string>> = {
  line: 'a drawing layer',
  guide: 'a guide layer',
  raster: 'a raster layer',
  folder: 'a folder',
  audio: 'a sound layer',
  camera: 'the camera layer',
  scenes: 'the scenes layer',
};

/** The layer and frame a drawing edit goes to, or why it cannot. `chosen` has the lead last. */
export function drawingTarget(doc: Document, chosen: readonly Id[], frame: number): DrawingTarget {
  const layers = doc.root.layers;
  const leadId = chosen[chosen.length - 1];
  const layer = layers.find((l) => l.id === leadId) ?? (chosen.length === 0 ? layers[0] : undefined);
  if (!layer) return { ok: false, refusal: 'Choose a layer to draw on.' };
  if (layer.kind !== 'line' && layer.kind !== 'guide') {
    const what = KIND_WORDS[layer.kind];
    return { ok: false, refusal: `"${layer.name}" is ${what}: choose a drawing layer to draw on.` };
  }
  if (isHidden(layers, layer)) return { ok: false, refusal: `"${layer.name}" is hidden: show it to draw on it.` };
  if (isLocked(layers, layer)) return { ok: false, refusal: `"${layer.name}" is locked: unlock it to draw on it.` };
  return { ok: true, layer, frame: Math.max(0, Math.floor(frame)) };
}

/** What the target frame of the layer shows now (nothing past the layer's end). */
export function cellElements(layer: Layer, frame: number): readonly Element[] {
  return spanAt(layer, frame)?.elements ?? [];
}

/**
 * The command that applies `edits` at the layer's frame: as they are on a key frame; after a
 * new key frame on a held frame (a copy of what it holds, so the drawing seen stays) or past
 * the layer's end (a blank one). Several commands travel as one batch, one undo step.
 */
export function cellCommands(layer: Layer, frame: number, edits: readonly Command[]): Command {
  const span = spanAt(layer, frame);
  const prefix: Command[] = [];
  if (!span) prefix.push({ type: 'insertBlankKeyframe', layerId: layer.id, frame });
  else if (span.start !== frame) prefix.push({ type: 'insertKeyframe', layerId: layer.id, frame });
  const all = [...prefix, ...edits];
  return all.length === 1 ? all[0]! : { type: 'batch', commands: all };
}
