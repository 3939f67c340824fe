// Frame labels of a timeline, for the timeline's ruler and the frame pickers.
import type { Symbol } from '../model/types';

// Indexed by frame: the label of a span starting there (the first found, layers in list
// order); no entry where no labelled span starts.
export function frameLabels(symbol: Pick<Symbol, 'timeline'>): (string | undefined)[] {
  const labels: (string | undefined)[] = [];
  for (const layer of symbol.timeline.layers)
    for (const span of layer.spans)
      if (span.label !== undefined && labels[span.start] === undefined) labels[span.start] = span.label;
  return labels;
}
