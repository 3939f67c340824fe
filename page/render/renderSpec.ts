// What one frame draws: the view, the paper and the render list with its effect groups.
import type { View } from '../geometry/view';
import type { Colour, EffectGroup, Id, Picture, RenderItem } from '../model/types';
import type { Rgba } from './colour';

/** A turned rectangle of the document: centre, size and turn (radians). */
export interface ClipRect {
  readonly x: number;
  readonly y: number;
  readonly turn: number;
  readonly width: number;
  readonly height: number;
}

/** The paper: from the document's origin, `width` × `height` document units. */
export interface Artboard {
  readonly width: number;
  readonly height: number;
  readonly background: Readonly<Rgba>;
}

/** Another frame's drawing shown faintly beneath this one, in one colour. */
export interface OnionSkin {
  readonly elements: readonly RenderItem[];
  readonly color: Colour;
  /** 0 to 1. */
  readonly opacity: number;
}

export interface RenderSpec {
  readonly view: View;
  /** The colour around the paper (the clear colour), straight RGBA 0 to 1. */
  readonly pasteboard: Readonly<Rgba>;
  readonly artboard?: Artboard | null;
  /** The paper is drawn through this view when given, else through `view`. */
  readonly pageView?: View | null;
  readonly onion?: readonly OnionSkin[];
  readonly elements: readonly RenderItem[];
  readonly groups?: readonly EffectGroup[];
  /** The pictures image elements name. */
  readonly images?: Readonly<Record<Id, Picture>>;
  /** Clip the drawing to `clipTo`, or without it to the paper's rectangle. */
  readonly clip?: boolean;
  readonly clipTo?: ClipRect | null;
  /** Line boil's beat: strokes redraw differently on each. */
  readonly beat?: number;
  readonly boiling?: boolean;
}
