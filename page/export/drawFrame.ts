// One frame of the master timeline drawn off screen through its camera and read back.
import { IDENTITY_VIEW, viewThrough } from '../geometry/view';
import { cameraMatrix, elementsAt, shotAt, spanAt } from '../model';
import type { Document, EffectGroup, Id } from '../model/types';
import type { CanvasRenderer } from '../render/CanvasRenderer';
import { parseColour, type Rgba } from '../render/colour';
import { cameraClip } from './cameraClip';

/** What an export needs of a renderer. */
export type FrameRenderer = Pick<CanvasRenderer, 'prepare' | 'render' | 'pixels' | 'dispose'>;

export const GPU_RESET = 'The graphics card was reset part way through. Try exporting again.';

const CLEAR: Readonly<Rgba> = Object.freeze([0, 0, 0, 0]) as Readonly<Rgba>;

/** The paper's colour, which is also the pasteboard's: nothing at all with `clear`. */
export function paperColour(doc: Document, clear: boolean): Readonly<Rgba> {
  return clear ? CLEAR : parseColour(doc.settings.background);
}

/**
 * The layers whose span at `frame` also holds the next frame: their drawing is worth keeping.
 * The others change with the next frame and draw straight onto this one.
 */
export function heldLayers(doc: Document, frame: number): Set<Id> {
  const held = new Set<Id>();
  for (const layer of doc.root.layers) {
    const span = spanAt(layer, frame);
    if (span && spanAt(layer, frame + 1) === span) held.add(layer.id);
  }
  return held;
}

/**
 * Draws frame `frame` and reads it into `into` (width × height × 4 bytes, rows from the bottom
 * up, straight RGBA). Throws when the graphics context was lost.
 */
export function drawFrame(renderer: FrameRenderer, doc: Document, frame: number, paper: Readonly<Rgba>, into: Uint8Array): Uint8Array {
  const { width, height } = doc.settings;
  const camera = shotAt(doc, frame);
  const groups: EffectGroup[] = [];
  const held = heldLayers(doc, frame);
  renderer.render({
    view: camera ? viewThrough(IDENTITY_VIEW, cameraMatrix(camera, width, height)) : IDENTITY_VIEW,
    pasteboard: paper,
    artboard: { width, height, background: paper },
    onion: [],
    elements: elementsAt(doc, frame, { guides: false, groups }),
    images: doc.images,
    groups,
    // Through a camera the paper always fills the picture.
    pageView: camera ? IDENTITY_VIEW : null,
    clip: true,
    clipTo: camera ? cameraClip(camera, width, height) : null,
    beat: frame,
    boiling: true,
  }, { keep: (layerId) => held.has(layerId), show: false });
  const pixels = renderer.pixels(into);
  if (!pixels) throw new Error(GPU_RESET);
  return pixels;
}
