// Flattening one frame into the list the renderer draws: bottom layer first, placed symbols
// expanded in place, with effect groups over runs of the list.
import { hiddenLayers, spanAt, timelineLength } from './document';
import { IDENTITY, multiply, type Matrix } from './matrix';
import { symbolFrame } from './scenes';
import { tweenedInstance } from './tween';
import type { Document, Effect, EffectGroup, Element, GroupClip, Id, Instance, Layer, RenderItem, RenderOptions, Span, Timeline } from './types';

/** Symbols placed inside symbols deeper than this are not drawn (files may nest without end). */
export const MAX_NESTING = 64;

type Mutable<T> = { -readonly [K in keyof T]: T[K] };

interface Walk {
  readonly doc: Document;
  readonly options: RenderOptions;
  readonly items: RenderItem[];
  /** Symbols being expanded on the way down: a symbol placed inside itself is drawn once. */
  readonly expanding: Set<Id>;
}

const DRAWN_KINDS = new Set(['line', 'raster', 'guide', 'scenes']);

function openGroup(walk: Walk, effects: readonly Effect[]): Mutable<EffectGroup> | null {
  if (!walk.options.groups) return null;
  const group: Mutable<EffectGroup> = { from: walk.items.length, to: walk.items.length, effects };
  walk.options.groups.push(group);
  return group;
}

function instanceEffects(instance: Instance): Effect[] {
  const effects: Effect[] = [...(instance.effects ?? [])];
  if (instance.tint && instance.tint.amount !== 0) effects.push({ kind: 'tint', color: instance.tint.color, amount: instance.tint.amount });
  if (instance.alpha !== undefined && instance.alpha !== 1) effects.push({ kind: 'opacity', amount: instance.alpha });
  return effects;
}

function drawInstance(walk: Walk, placed: Instance, span: Span, frame: number, matrix: Matrix, layerId: Id, outline: boolean): void {
  const instance = span.tween ? tweenedInstance(placed, span.tween, frame - span.start) : placed;
  if (!Object.hasOwn(walk.doc.library, instance.symbolId)) return;
  if (walk.expanding.has(instance.symbolId) || walk.expanding.size >= MAX_NESTING) return;
  const symbol = walk.doc.library[instance.symbolId]!;
  const effects = instanceEffects(instance);
  const group = effects.length > 0 ? openGroup(walk, effects) : null;
  walk.expanding.add(instance.symbolId);
  const shown = symbolFrame(instance, timelineLength(symbol), frame - span.start);
  drawTimeline(walk, symbol.timeline, shown, multiply(matrix, instance.transform), layerId, outline);
  walk.expanding.delete(instance.symbolId);
  if (group) group.to = walk.items.length;
}

function drawElement(walk: Walk, element: Element, span: Span, frame: number, matrix: Matrix, layerId: Id, outline: boolean): void {
  if (element.type === 'instance') {
    drawInstance(walk, element, span, frame, matrix, layerId, outline);
    return;
  }
  const own = element.type === 'stroke' || element.type === 'shape' ? element.style.effects : undefined;
  const group = own && own.length > 0 ? openGroup(walk, own) : null;
  walk.items.push({ element, matrix, layerId, outline });
  if (group) group.to = walk.items.length;
}

function drawTimeline(walk: Walk, timeline: Timeline, frame: number, matrix: Matrix, rootLayer: Id | null, outline: boolean): void {
  const hidden = hiddenLayers(timeline.layers);
  const ranges = new Map<Id, readonly [number, number]>();
  const clipped: { group: Mutable<EffectGroup>; layer: Layer }[] = [];
  for (let i = timeline.layers.length - 1; i >= 0; i--) {
    const layer = timeline.layers[i]!;
    if (!DRAWN_KINDS.has(layer.kind) || hidden.has(layer.id)) continue;
    if (layer.kind === 'guide' && walk.options.guides === false) continue;
    if (layer.clip && walk.options.clipped === false) continue;
    const span = spanAt(layer, frame);
    const from = walk.items.length;
    const effects = span?.effects ?? [];
    const group = effects.length > 0 || layer.clip ? openGroup(walk, effects) : null;
    if (span) {
      for (const element of span.elements) drawElement(walk, element, span, frame, matrix, rootLayer ?? layer.id, outline || layer.outline);
    }
    ranges.set(layer.id, [from, walk.items.length]);
    if (group) {
      group.to = walk.items.length;
      if (layer.clip) clipped.push({ group, layer });
    }
  }
  // A clip may name a layer drawn above it, so clips are settled once the whole timeline is out.
  for (const { group, layer } of clipped) {
    const clip = layer.clip!;
    const [from, to] = ranges.get(clip.layerId) ?? [group.from, group.from];
    const settled: Mutable<GroupClip> = { from, to };
    if (clip.colours) settled.colours = clip.colours;
    if (clip.outside !== undefined) settled.outside = clip.outside;
    group.clip = settled;
  }
}

export function elementsAt(doc: Document, frame: number, options: RenderOptions = {}): RenderItem[] {
  const walk: Walk = { doc, options, items: [], expanding: new Set() };
  drawTimeline(walk, doc.root, frame, IDENTITY, null, false);
  return walk.items;
}

/** The root-timeline layer whose span at the frame holds the element, or null. */
export function layerOfElement(doc: Document, frame: number, elementId: Id): Id | null {
  for (const layer of doc.root.layers) {
    if (spanAt(layer, frame)?.elements.some((element) => element.id === elementId)) return layer.id;
  }
  return null;
}
