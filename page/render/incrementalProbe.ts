// For end-to-end tests: runs a sequence of edits on a small drawing of a few layers, rendering
// after each with one renderer that keeps its layers between frames, and compares every frame
// with a second renderer that draws everything anew. The keeping renderer's frames are also read
// back only where they changed, into one buffer kept up to date, which must match a whole read.
import type { EffectGroup, RenderItem } from '../model/types';
import { CanvasRenderer } from './CanvasRenderer';
import type { RenderSpec } from './renderSpec';

export type Edit =
  | { readonly add: number; readonly samples: readonly (readonly [number, number, number])[]; readonly colour: string }
  /** A stroke put beneath the layer's top `under` items, as a guest's pending ones sit over what the host confirms. */
  | { readonly insert: number; readonly under: number; readonly samples: readonly (readonly [number, number, number])[]; readonly colour: string }
  | { readonly remove: number; readonly at: number }
  | { readonly recolour: number; readonly at: number; readonly colour: string }
  | { readonly shift: number; readonly dx: number; readonly dy: number }
  | { readonly opacity: number; readonly amount: number | null }
  | { readonly swap: number; readonly with: number }
  | { readonly pan: number; readonly dy: number }
  /** Shows that layer's items, moved aside, as an onion skin too (null: none). */
  | { readonly onion: number | null }
  /** Several edits (no pans) before one frame, as edits that arrive between two display frames are drawn. */
  | { readonly together: readonly Edit[] };

export interface IncrementalRequest {
  readonly width: number;
  readonly height: number;
  readonly layers: number;
  readonly edits: readonly Edit[];
  /** The view's zoom and turn, which every frame keeps (1 and 0 when absent). */
  readonly zoom?: number;
  readonly turn?: number;
  /** A half see-through pasteboard, so frames are made straight before they are read. */
  readonly seeThrough?: boolean;
}

export interface IncrementalAnswer {
  /** The largest difference of one channel between the two renderers, over every frame. */
  readonly worst: number;
  /** The edit after which it was seen, -1 when none differed. */
  readonly at: number;
  /** The largest difference of one channel between the buffer read back where frames changed and a whole read. */
  readonly partial: number;
  /** The edit after which that was seen, -1 when none differed. */
  readonly partialAt: number;
}

interface Layer {
  readonly id: string;
  items: RenderItem[];
  opacity: number | null;
  /** Its items moved aside, as a neighbouring frame would show them; made anew when they change. */
  skin: RenderItem[];
  skinOf: RenderItem[] | null;
}

let nextId = 0;

function specOf(layers: readonly Layer[], view: { x: number; y: number; zoom: number; turn: number }, width: number, height: number, fresh: boolean, onion: Layer | null, seeThrough = false): RenderSpec {
  const copy = (item: RenderItem): RenderItem => (fresh ? { ...item, element: { ...item.element } } : item);
  const elements: RenderItem[] = [];
  const groups: EffectGroup[] = [];
  for (const layer of layers) {
    const from = elements.length;
    for (const item of layer.items) elements.push(copy(item));
    if (layer.opacity !== null && elements.length > from) groups.push({ from, to: elements.length, effects: [{ kind: 'opacity', amount: layer.opacity }] });
  }
  return {
    view: { x: view.x, y: view.y, zoom: view.zoom, turn: view.turn },
    pasteboard: [0.8, 0.8, 0.82, seeThrough ? 0.5 : 1],
    artboard: { width: width * 0.8, height: height * 0.8, background: [1, 1, 1, 1] },
    elements,
    groups,
    images: {},
    clip: true,
    onion: onion ? [{ elements: onion.skin.map(copy), color: '#0060ffff', opacity: 0.5 }] : [],
  };
}

export function incrementalProbe(request: IncrementalRequest): IncrementalAnswer {
  const { width, height } = request;
  const layers: Layer[] = Array.from({ length: request.layers }, (_, i) => ({ id: `L${i}`, items: [], opacity: null, skin: [], skinOf: null }));
  const view = { x: 0, y: 0, zoom: request.zoom ?? 1, turn: request.turn ?? 0 };
  let onion: Layer | null = null;
  const skinned = () => {
    if (onion && onion.skinOf !== onion.items) {
      onion.skin = onion.items.map((item) => ({ ...item, matrix: { ...item.matrix, tx: item.matrix.tx + 9, ty: item.matrix.ty + 5 } }));
      onion.skinOf = onion.items;
    }
    return onion;
  };
  const kept = new CanvasRenderer(document.createElement('canvas'), () => undefined);
  const anew = new CanvasRenderer(document.createElement('canvas'), () => undefined);
  let worst = 0;
  let at = -1;
  let partial = 0;
  let partialAt = -1;
  const readBack = new Uint8Array(width * height * 4);
  const see = !!request.seeThrough;
  try {
    kept.resize(width, height, 1);
    anew.resize(width, height, 1);
    const layerAt = (n: number) => layers[((n % layers.length) + layers.length) % layers.length]!;
    const strokeItem = (layer: Layer, samples: readonly (readonly [number, number, number])[], colour: string): RenderItem => {
      const points = new Float32Array(samples.flatMap(([x, y, w], i) => [x, y, w, i]));
      return { element: { type: 'stroke', id: `p${nextId++}`, points, style: { color: colour, widthScale: 1 } }, matrix: { a: 1, b: 0, c: 0, d: 1, tx: 0, ty: 0 }, layerId: layer.id, outline: false };
    };
    const apply = (edit: Edit): void => {
      if ('together' in edit) {
        for (const part of edit.together) if (!('pan' in part)) apply(part);
      } else if ('add' in edit) {
        const layer = layerAt(edit.add);
        layer.items = [...layer.items, strokeItem(layer, edit.samples, edit.colour)];
      } else if ('insert' in edit) {
        const layer = layerAt(edit.insert);
        const at = Math.max(0, layer.items.length - edit.under);
        layer.items = [...layer.items.slice(0, at), strokeItem(layer, edit.samples, edit.colour), ...layer.items.slice(at)];
      } else if ('remove' in edit) {
        const layer = layerAt(edit.remove);
        if (layer.items.length > 0) layer.items = layer.items.filter((_, i) => i !== edit.at % layer.items.length);
      } else if ('recolour' in edit) {
        const layer = layerAt(edit.recolour);
        const i = layer.items.length > 0 ? edit.at % layer.items.length : -1;
        const item = layer.items[i];
        const element = item?.element;
        if (item && element?.type === 'stroke') {
          layer.items = layer.items.map((it, j) => (j === i ? { ...item, element: { ...element, style: { ...element.style, color: edit.colour } } } : it));
        }
      } else if ('shift' in edit) {
        const layer = layerAt(edit.shift);
        layer.items = layer.items.map((item) => ({ ...item, matrix: { ...item.matrix, tx: item.matrix.tx + edit.dx, ty: item.matrix.ty + edit.dy } }));
      } else if ('opacity' in edit) {
        layerAt(edit.opacity).opacity = edit.amount;
      } else if ('swap' in edit) {
        const a = layers.indexOf(layerAt(edit.swap));
        const b = layers.indexOf(layerAt(edit.with));
        [layers[a], layers[b]] = [layers[b]!, layers[a]!];
      } else if ('onion' in edit) {
        onion = edit.onion === null ? null : layerAt(edit.onion);
      } else {
        view.x += edit.pan;
        view.y += edit.dy;
        kept.render(specOf(layers, view, width, height, false, skinned(), see), { moving: true });
        if (kept.changedPixels(readBack) === 'lost') throw new Error('no pixels: the graphics context is lost');
      }
    };
    request.edits.forEach((edit, step) => {
      apply(edit);
      kept.render(specOf(layers, view, width, height, false, skinned(), see));
      // A frame through another view first, so nothing of the last one is kept for this one.
      anew.render(specOf(layers, { ...view, x: view.x + width }, width, height, true, skinned(), see));
      anew.render(specOf(layers, view, width, height, true, skinned(), see));
      const read = kept.changedPixels(readBack);
      const a = kept.pixels();
      const b = anew.pixels();
      if (!a || !b || read === 'lost') throw new Error('no pixels: the graphics context is lost');
      for (let i = 0; i < a.length; i++) {
        const d = Math.abs(a[i]! - readBack[i]!);
        if (d > partial) {
          partial = d;
          partialAt = step;
        }
      }
      for (let i = 0; i < a.length; i++) {
        const d = Math.abs(a[i]! - b[i]!);
        if (d > worst) {
          worst = d;
          at = step;
        }
      }
    });
    return { worst, at, partial, partialAt };
  } finally {
    kept.dispose();
    anew.dispose();
  }
}
