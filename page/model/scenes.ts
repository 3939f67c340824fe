// Scenes run end to end along the master's Scenes layer: each span places one scene (its first
// element, an instance of the scene's symbol), and placed symbols show frames by their loop mode.
import { spanIndexAt, timelineLength } from './document';
import type { Document, Instance, Layer, Span, Symbol } from './types';

/** The frame of a placed symbol shown `offset` frames after the span placing it began. */
export function symbolFrame(instance: Instance, length: number, offset: number): number {
  const first = Math.max(0, instance.firstFrame);
  if (instance.loop === 'single') return first;
  const end = Math.min(length - 1, instance.lastFrame ?? length - 1);
  if (end <= first) return first;
  const step = Math.max(0, offset);
  if (instance.loop === 'loop') return first + (step % (end - first + 1));
  return Math.min(first + step, end);
}

export interface ScenePlay {
  readonly layer: Layer;
  readonly spanIndex: number;
  readonly span: Span;
  readonly instance: Instance;
  readonly symbol: Symbol;
  /** The frame of the scene's own timeline that plays. */
  readonly frame: number;
}

export function scenesLayer(doc: Document): Layer | undefined {
  return doc.root.layers.find((layer) => layer.kind === 'scenes');
}

/** What the span at that index of the Scenes layer places, if it places a symbol of the library. */
export function scenePlacement(doc: Document, layer: Layer, spanIndex: number): { span: Span; instance: Instance; symbol: Symbol } | null {
  const span = layer.spans[spanIndex];
  const first = span?.elements[0];
  if (!span || first?.type !== 'instance' || !Object.hasOwn(doc.library, first.symbolId)) return null;
  return { span, instance: first, symbol: doc.library[first.symbolId]! };
}

/** The scene (or transition) that plays at a master frame, or null. */
export function sceneAt(doc: Document, frame: number): ScenePlay | null {
  const layer = scenesLayer(doc);
  if (!layer) return null;
  const spanIndex = spanIndexAt(layer, frame);
  if (spanIndex < 0) return null;
  const placed = scenePlacement(doc, layer, spanIndex);
  if (!placed) return null;
  const local = symbolFrame(placed.instance, timelineLength(placed.symbol), frame - placed.span.start);
  return { layer, spanIndex, ...placed, frame: local };
}

/** How many frames a scene span needs to play its scene through once. */
export function sceneDuration(instance: Instance, symbol: Symbol): number {
  const length = timelineLength(symbol);
  if (instance.loop === 'single') return 1;
  const first = Math.min(Math.max(0, instance.firstFrame), length - 1);
  const end = Math.min(length - 1, instance.lastFrame ?? length - 1);
  return Math.max(1, end - first + 1);
}
