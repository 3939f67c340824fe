// Building documents and the basic queries over their timelines.
import { frozen } from './freeze';
import { newId } from './ids';
import { IDENTITY } from './matrix';
import type { Cell, Document, Id, Instance, Layer, LayerKind, Settings, Span, Symbol, Timeline } from './types';

export const SCHEMA = 1;

export const DEFAULT_SETTINGS: Settings = frozen({
  width: 1920,
  height: 1080,
  fps: { num: 24, den: 1 },
  background: '#ffffffff',
});

/** Outline colours that new layers take in turn. */
export const LAYER_TAGS = ['#4a90d9ff', '#d9534fff', '#5cb85cff', '#f0ad4eff', '#9b59b6ff', '#1abc9cff', '#e67e22ff'];

export function tagForIndex(index: number): string {
  return LAYER_TAGS[((index % LAYER_TAGS.length) + LAYER_TAGS.length) % LAYER_TAGS.length]!;
}

export function emptySpan(start: number, duration: number): Span {
  return { start, duration, elements: [] };
}

export function newLayer(id: Id, name: string, kind: LayerKind, tag: string, spans: readonly Span[] = [emptySpan(0, 1)]): Layer {
  return { id, name, kind, visible: true, locked: false, outline: false, tag, spans };
}

/** The document New begins with: a master whose Scenes layer places "Scene 1". */
export function newSceneDocument(): Document {
  const sceneId = newId();
  const scene: Symbol = {
    id: sceneId,
    name: 'Scene 1',
    timeline: { layers: [newLayer(newId(), 'Layer 1', 'line', tagForIndex(0))] },
    scene: true,
  };
  const placement: Instance = {
    type: 'instance',
    id: newId(),
    symbolId: sceneId,
    transform: IDENTITY,
    loop: 'once',
    firstFrame: 0,
  };
  return frozen({
    schema: SCHEMA,
    settings: DEFAULT_SETTINGS,
    library: { [sceneId]: scene },
    sounds: {},
    images: {},
    root: {
      layers: [newLayer(newId(), 'Scenes', 'scenes', tagForIndex(0), [{ start: 0, duration: 1, elements: [placement] }])],
    },
  });
}

export function hasScenes(doc: Document): boolean {
  return doc.root.layers.some((layer) => layer.kind === 'scenes');
}

export function layerEnd(layer: { readonly spans: readonly Span[] }): number {
  const last = layer.spans[layer.spans.length - 1];
  return last ? last.start + last.duration : 0;
}

export function timelineFrames(timeline: Timeline): number {
  let end = 1;
  for (const layer of timeline.layers) end = Math.max(end, layerEnd(layer));
  return end;
}

export function documentLength(doc: Document): number {
  return timelineFrames(doc.root);
}

export function timelineLength(symbol: Symbol): number {
  return timelineFrames(symbol.timeline);
}

/** The index of the span holding the frame, or -1 (spans are contiguous and sorted). */
export function spanIndexAt(layer: { readonly spans: readonly Span[] }, frame: number): number {
  const spans = layer.spans;
  let low = 0;
  let high = spans.length - 1;
  while (low <= high) {
    const middle = (low + high) >> 1;
    const span = spans[middle]!;
    if (frame < span.start) high = middle - 1;
    else if (frame >= span.start + span.duration) low = middle + 1;
    else return middle;
  }
  return -1;
}

export function spanAt(layer: { readonly spans: readonly Span[] }, frame: number): Span | undefined {
  const index = spanIndexAt(layer, frame);
  return index < 0 ? undefined : layer.spans[index];
}

/** The frame-by-frame view of a layer: what one frame holds. */
export function cellAt(layer: Layer, frame: number): Cell | undefined {
  const span = spanAt(layer, frame);
  if (!span) return undefined;
  const cell: { -readonly [K in keyof Cell]: Cell[K] } = { key: span.start, elements: span.elements };
  if (span.sound) cell.sound = span.sound;
  if (span.effects) cell.effects = span.effects;
  if (span.label !== undefined) cell.label = span.label;
  if (span.camera) cell.camera = span.camera;
  if (span.tween) cell.tween = span.tween;
  return cell;
}

/** Ids of the layers that are hidden themselves or under a hidden folder. */
export function hiddenLayers(layers: readonly Layer[]): Set<Id> {
  const byId = new Map(layers.map((layer) => [layer.id, layer]));
  const hidden = new Set<Id>();
  for (const layer of layers) {
    // Parent links come from files: a loop of them must not hang the walk.
    const seen = new Set<Id>();
    let current: Layer | undefined = layer;
    while (current && !seen.has(current.id)) {
      if (!current.visible) {
        hidden.add(layer.id);
        break;
      }
      seen.add(current.id);
      current = current.parentId === undefined ? undefined : byId.get(current.parentId);
    }
  }
  return hidden;
}

/** True when the layer or a folder above it is hidden. */
export function isHidden(layers: readonly Layer[], layer: Layer): boolean {
  return hiddenLayers(layers).has(layer.id);
}

export interface LayerPlace {
  /** The symbol whose timeline holds the layer; null for the master. */
  readonly symbolId: Id | null;
  readonly timeline: Timeline;
  readonly index: number;
  readonly layer: Layer;
}

/** Every timeline of the document: the master first, then the symbols' in library order. */
export function* timelines(doc: Document): Generator<{ symbolId: Id | null; timeline: Timeline }> {
  yield { symbolId: null, timeline: doc.root };
  for (const [id, symbol] of Object.entries(doc.library)) yield { symbolId: id, timeline: symbol.timeline };
}

/** Finds a layer by id in any timeline. */
export function findLayer(doc: Document, layerId: Id): LayerPlace | undefined {
  // Plain loops: a batch of layer commands looks layers up once per step.
  const inRoot = indexOfLayer(doc.root, layerId);
  if (inRoot >= 0) return { symbolId: null, timeline: doc.root, index: inRoot, layer: doc.root.layers[inRoot]! };
  for (const symbolId of Object.keys(doc.library)) {
    const timeline = doc.library[symbolId]!.timeline;
    const index = indexOfLayer(timeline, layerId);
    if (index >= 0) return { symbolId, timeline, index, layer: timeline.layers[index]! };
  }
  return undefined;
}

function indexOfLayer(timeline: Timeline, layerId: Id): number {
  const layers = timeline.layers;
  for (let i = 0; i < layers.length; i++) if (layers[i]!.id === layerId) return i;
  return -1;
}

export function fps(settings: Settings): number {
  return settings.fps.num / settings.fps.den;
}
