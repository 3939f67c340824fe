// The colour swatches and what picking a colour changes.
import { timelines } from '../model/document';
import type { Colour, Document } from '../model/types';
import { type ToolName, toolOf } from '../workspace/tools';

export const DEFAULT_SWATCHES: readonly Colour[] = ['#000000ff', '#ffffffff'];

// The two default swatches, then every distinct stroke and shape colour of the document
// (the master timeline first, then the library's symbols), in the order first met.
export function swatchesOf(doc: Document): Colour[] {
  const seen = new Set<Colour>(DEFAULT_SWATCHES);
  const out = [...DEFAULT_SWATCHES];
  for (const { timeline } of timelines(doc))
    for (const layer of timeline.layers)
      for (const span of layer.spans)
        for (const element of span.elements) {
          if (element.type !== 'stroke' && element.type !== 'shape') continue;
          const colour = element.style.color;
          if (seen.has(colour)) continue;
          seen.add(colour);
          out.push(colour);
        }
  return out;
}

export interface ColourPick {
  // Which colour of the tools the pick sets.
  target: 'fill' | 'brush';
  // The colour recolouring replaces from now on, or null.
  recolourFrom: Colour | null;
}

export function colourPick(tool: ToolName, colour: Colour, swatches: readonly Colour[]): ColourPick {
  return { target: toolOf(tool).picks, recolourFrom: swatches.includes(colour) ? colour : null };
}
