// The records a drawing is made of. Documents are immutable trees of these: every change makes
// new records along the changed path and shares the rest, so identity tells what changed.
// Field order here is the order members are written to files.
import type { Matrix } from './matrix';

export type { Matrix } from './matrix';

export type Id = string;
/** Colour text #rrggbbaa. */
export type Colour = string;
/** An [x, y] pair. */
export type Pair = readonly [number, number];

export interface Fps {
  readonly num: number;
  readonly den: number;
}

export interface Settings {
  readonly width: number;
  readonly height: number;
  readonly fps: Fps;
  readonly background: Colour;
}

export interface Timeline {
  /** Index 0 is the top layer (drawn last). */
  readonly layers: readonly Layer[];
}

/** The stored view of the master timeline or of a scene: the editing state to come back to. */
export interface SceneView {
  readonly frame: number;
  readonly layers: readonly Id[];
  readonly scroll: unknown;
  readonly onion: unknown;
  readonly loop: unknown;
  readonly multi: unknown;
  readonly guides?: unknown;
  readonly perspectives?: unknown;
}

/**
 * What makes a symbol a transition between two scenes. Files may hold anything here (it is not
 * checked on opening), so readers treat every member as possibly malformed.
 */
export interface Transition {
  readonly before: unknown;
  readonly after: unknown;
  readonly from: unknown;
  readonly to: unknown;
}

export const MOUTHS = ['X', 'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H'] as const;
export type MouthLetter = (typeof MOUTHS)[number];
/** Mouth letter to the frame of the symbol that draws that mouth. */
export type Mouths = Readonly<Partial<Record<MouthLetter, number>>>;

export interface Symbol {
  readonly id: Id;
  readonly name: string;
  readonly timeline: Timeline;
  /** True for a scene. */
  readonly scene?: boolean;
  readonly transition?: Transition;
  readonly mouths?: Mouths;
  readonly view?: SceneView;
}

export interface Sound {
  readonly id: Id;
  readonly name: string;
  /** The file type in lower case; "wav" for recorded takes. */
  readonly format: string;
  /** The sound file's bytes as imported or recorded. */
  readonly data: Uint8Array;
}

/** A picture of the document's library (`images`), drawn by image elements. */
export interface Picture {
  readonly id: Id;
  readonly name: string;
  readonly format: string;
  readonly width: number;
  readonly height: number;
  readonly data: Uint8Array;
}

export interface Document {
  readonly schema: number;
  readonly settings: Settings;
  readonly library: Readonly<Record<Id, Symbol>>;
  readonly sounds: Readonly<Record<Id, Sound>>;
  readonly images: Readonly<Record<Id, Picture>>;
  /** The master timeline. */
  readonly root: Timeline;
  readonly view?: SceneView;
}

export const LAYER_KINDS = ['line', 'raster', 'guide', 'folder', 'audio', 'camera', 'scenes'] as const;
export type LayerKind = (typeof LAYER_KINDS)[number];

/** A layer drawn only where another layer of its timeline has content (or, `outside`, where it has none). */
export interface LayerClip {
  readonly layerId: Id;
  /** Only content of these colours clips. */
  readonly colours?: readonly Colour[];
  readonly outside?: boolean;
}

export interface Layer {
  readonly id: Id;
  readonly name: string;
  readonly kind: LayerKind;
  readonly visible: boolean;
  readonly locked: boolean;
  readonly outline: boolean;
  readonly tag: string;
  /** Contiguous from frame 0. */
  readonly spans: readonly Span[];
  readonly parentId?: Id;
  readonly collapsed?: boolean;
  readonly frozen?: boolean;
  readonly clip?: LayerClip;
}

export interface SpanSound {
  readonly id: Id;
  /** Frames into the sound at the span's start. */
  readonly offset: number;
}

/** A key frame and the frames that hold it. */
export interface Span {
  readonly start: number;
  readonly duration: number;
  readonly elements: readonly Element[];
  readonly label?: string;
  readonly sound?: SpanSound;
  readonly tween?: Tween;
  readonly camera?: CameraKey;
  readonly effects?: readonly Effect[];
}

/** One frame of a layer as the frame-by-frame view gives it. */
export interface Cell {
  /** The frame where the span holding this frame begins (equal to the frame on a key frame). */
  readonly key: number;
  readonly elements: readonly Element[];
  readonly sound?: SpanSound;
  readonly effects?: readonly Effect[];
  readonly label?: string;
  readonly camera?: CameraKey;
  readonly tween?: Tween;
}

export const EASINGS = ['simple', 'stop-start'] as const;
export type Easing = (typeof EASINGS)[number];

export interface Tint {
  readonly color: Colour;
  readonly amount: number;
}

/** A key of a motion tween, `at` frames into its span; absent members keep the placed instance's own. */
export interface TweenKey {
  readonly at: number;
  readonly position?: { readonly x: number; readonly y: number; readonly in?: Pair; readonly out?: Pair };
  readonly scale?: { readonly x: number; readonly y: number };
  /** Degrees. */
  readonly rotation?: number;
  /** Degrees. */
  readonly skew?: number;
  readonly alpha?: number;
  readonly tint?: Tint;
  readonly effects?: readonly Effect[];
}

/** A motion tween of the span's placed symbols. */
export interface Tween {
  /** The point, in the symbol's own space, that the tween moves, turns and scales about. */
  readonly pivot: Pair;
  readonly easing: Easing;
  /** -1 (ease in) … 0 (linear) … 1 (ease out). */
  readonly ease: number;
  /** Whole turns added over the tween. */
  readonly spins: number;
  /** Turn along the motion path. */
  readonly orient: boolean;
  /** At least one; the first at 0, rising strictly. */
  readonly keys: readonly TweenKey[];
}

/** A key of the camera layer: the point it looks at, its zoom and turn. */
export interface CameraKey {
  readonly x: number;
  readonly y: number;
  readonly zoom: number;
  /** Degrees. */
  readonly rotation: number;
  readonly ease: number;
  readonly in?: Pair;
  readonly out?: Pair;
  readonly easing: Easing;
  /** Jump to the next key instead of moving toward it. */
  readonly cut?: boolean;
}

export const EFFECT_KINDS = ['opacity', 'tint', 'blur', 'glow', 'grain'] as const;
export type EffectKind = (typeof EFFECT_KINDS)[number];

export type Effect =
  | { readonly kind: 'opacity'; readonly amount: number }
  | { readonly kind: 'tint'; readonly color: Colour; readonly amount: number }
  | { readonly kind: 'blur'; readonly x: number; readonly y: number }
  | {
      readonly kind: 'glow';
      readonly color: Colour;
      readonly x: number;
      readonly y: number;
      readonly strength: number;
      readonly inner: boolean;
      readonly knockout: boolean;
    }
  | { readonly kind: 'grain'; readonly amount: number; readonly scale: number; readonly moving: boolean };

export const TIPS = ['chalk', 'charcoal', 'dry', 'bristles', 'flat', 'painterly', 'splatter', 'rough', 'streaks'] as const;
export type TipName = (typeof TIPS)[number];
export const PAPERS = ['fine', 'cold-press', 'canvas', 'sketch', 'fibre'] as const;
export type PaperName = (typeof PAPERS)[number];

export interface PaperGrain {
  readonly mode: 'multiply' | 'height';
  readonly depth: number;
  readonly scale: number;
  readonly paper?: PaperName;
}

/** A brush definition; a brush without a tip is round. */
export interface BrushDef {
  readonly name: string;
  readonly hardness: number;
  readonly roundness: number;
  readonly angle: number;
  readonly followStroke: number;
  readonly spacing: number;
  readonly flow: number;
  readonly flowMin: number;
  readonly opacity: number;
  readonly scatter: number;
  readonly sizeJitter: number;
  readonly angleJitter: number;
  readonly followTilt: boolean;
  readonly buildUp: boolean;
  readonly tip?: TipName;
  readonly flowCurve?: number;
  readonly hueJitter?: number;
  readonly saturationJitter?: number;
  readonly valueJitter?: number;
  readonly wetEdges?: number;
  readonly grain?: PaperGrain;
}

export interface StrokeBrush {
  /** Seeds the dab jitters so a stroke paints the same every time. */
  readonly seed: number;
  readonly def: BrushDef;
}

export interface Style {
  readonly color: Colour;
  /** Strokes only: multiplies the sampled widths. */
  readonly widthScale?: number;
  /** Strokes only: line boil amount. */
  readonly boil?: number;
  readonly hardness?: number;
  readonly effects?: readonly Effect[];
  readonly brush?: StrokeBrush;
}

/** A stroke's style always carries its width scale: files without it do not open. */
export interface StrokeStyle extends Style {
  readonly widthScale: number;
}

export interface Stroke {
  readonly type: 'stroke';
  readonly id: Id;
  /** x, y, width, time per sample. */
  readonly points: Float32Array;
  /** pressure, azimuth, altitude per sample. */
  readonly pen?: Float32Array;
  readonly style: StrokeStyle;
  readonly phase?: Pair;
}

export interface Shape {
  readonly type: 'shape';
  readonly id: Id;
  /** Each ring x, y pairs, at least three points. */
  readonly rings: readonly Float32Array[];
  readonly style: Style;
}

export const LOOP_MODES = ['loop', 'once', 'single'] as const;
export type LoopMode = (typeof LOOP_MODES)[number];

/** A placed symbol. */
export interface Instance {
  readonly type: 'instance';
  readonly id: Id;
  readonly symbolId: Id;
  readonly transform: Matrix;
  readonly loop: LoopMode;
  /** The symbol frame shown first; with `loop` "single" the only one. */
  readonly firstFrame: number;
  readonly lastFrame?: number;
  readonly alpha?: number;
  readonly tint?: Tint;
  readonly effects?: readonly Effect[];
}

export interface ImageElement {
  readonly type: 'image';
  readonly id: Id;
  readonly imageId: Id;
  readonly width: number;
  readonly height: number;
  readonly transform: Matrix;
}

/** 256 × 256 pixels of a raster layer at grid cell (x, y). */
export interface Tile {
  readonly type: 'tile';
  readonly id: Id;
  readonly x: number;
  readonly y: number;
  /** PNG bytes. */
  readonly data: Uint8Array;
  readonly transform?: Matrix;
}

export const TILE_SIZE = 256;

export type Element = Stroke | Shape | Instance | ImageElement | Tile;
export type ElementType = Element['type'];

// ---- Render list ----------------------------------------------------------------------------

/** One element of a flattened frame, in document space. */
export interface RenderItem {
  readonly element: Element;
  /** Symbol placements (and tweens) above the element, outermost first, multiplied. */
  readonly matrix: Matrix;
  /** The root-timeline layer the element comes from. */
  readonly layerId: Id;
  /** Drawn as outlines only (the layer's outline mode). */
  readonly outline: boolean;
}

/**
 * Effects over a run of render items [from, to). Groups nest; a group met inside another comes
 * after it in the list. `clip` limits the run to the content of other render items.
 */
export interface EffectGroup {
  readonly from: number;
  readonly to: number;
  readonly effects: readonly Effect[];
  readonly clip?: GroupClip;
}

export interface GroupClip {
  /** The render items [from, to) whose coverage clips. */
  readonly from: number;
  readonly to: number;
  readonly colours?: readonly Colour[];
  readonly outside?: boolean;
}

export interface RenderOptions {
  /** false leaves guide layers out. */
  readonly guides?: boolean;
  /** false leaves clipped layers out. */
  readonly clipped?: boolean;
  /** Every effect group met is pushed here, in order. */
  readonly groups?: EffectGroup[];
}

export interface SoundPlacement {
  readonly soundId: Id;
  readonly start: number;
  readonly duration: number;
  readonly offset: number;
}

// ---- Commands -------------------------------------------------------------------------------

/** A mouth key of lip sync: from frame `at` on the instance shows `firstFrame`. */
export interface MouthKey {
  readonly at: number;
  readonly firstFrame: number;
}

/** What a restore put addresses: a timeline (null is the master) and what lies in it. */
export type Put =
  | { readonly kind: 'settings'; readonly value: Settings }
  | { readonly kind: 'sound'; readonly id: Id; readonly value: Sound | null }
  | { readonly kind: 'image'; readonly id: Id; readonly value: Picture | null }
  /** A whole symbol appearing or going. */
  | { readonly kind: 'symbol'; readonly id: Id; readonly value: Symbol | null }
  /** A symbol's own members, its timeline and view kept. */
  | { readonly kind: 'symbolFields'; readonly id: Id; readonly value: Omit<Symbol, 'timeline' | 'view'> }
  /** A whole layer appearing or going. */
  | { readonly kind: 'layer'; readonly symbolId: Id | null; readonly layer: Id; readonly value: Layer | null }
  /** The order of a timeline's layers. */
  | { readonly kind: 'layers'; readonly symbolId: Id | null; readonly value: readonly Id[] }
  /** A layer's own members, its spans kept. */
  | { readonly kind: 'layerFields'; readonly symbolId: Id | null; readonly layer: Id; readonly value: Omit<Layer, 'spans'> }
  /** All spans of a layer: the frame timing changed. */
  | { readonly kind: 'spans'; readonly symbolId: Id | null; readonly layer: Id; readonly value: readonly Span[] }
  /** One span, found by its start. */
  | { readonly kind: 'span'; readonly symbolId: Id | null; readonly layer: Id; readonly start: number; readonly value: Span }
  /** One element of a span, found by its id. */
  | {
      readonly kind: 'element';
      readonly symbolId: Id | null;
      readonly layer: Id;
      readonly start: number;
      readonly id: Id;
      readonly value: Element;
    };
export type PutKind = Put['kind'];

export type LayerCommandKind = 'line' | 'audio';

export type Command =
  | { readonly type: 'addSound'; readonly sound: Sound }
  | { readonly type: 'setSound'; readonly layerId: Id; readonly frame: number; readonly soundId: Id | null; readonly length?: number }
  | { readonly type: 'batch'; readonly commands: readonly Command[] }
  | { readonly type: 'fitScenes' }
  | { readonly type: 'setSceneView'; readonly symbolId: Id | null; readonly view: SceneView }
  | { readonly type: 'restore'; readonly puts: readonly Put[] }
  | { readonly type: 'addElement'; readonly layerId: Id; readonly frame: number; readonly element: Element }
  | { readonly type: 'replaceElements'; readonly layerId: Id; readonly frame: number; readonly elements: readonly Element[] }
  | { readonly type: 'insertFrame'; readonly layerId: Id; readonly frame: number; readonly count?: number }
  | { readonly type: 'removeFrame'; readonly layerId: Id; readonly frame: number; readonly count?: number }
  | { readonly type: 'insertKeyframe'; readonly layerId: Id; readonly frame: number }
  | { readonly type: 'insertBlankKeyframe'; readonly layerId: Id; readonly frame: number }
  | { readonly type: 'clearKeyframe'; readonly layerId: Id; readonly frame: number }
  | {
      readonly type: 'addLayer';
      /** The timeline to add to; null or absent for the master. */
      readonly symbolId?: Id | null;
      readonly layer: { readonly id: Id; readonly name: string; readonly kind: LayerCommandKind };
      /** Where in the layer list (0 is the top); absent puts it on top. */
      readonly index?: number;
    }
  | { readonly type: 'renameLayer'; readonly layerId: Id; readonly name: string }
  | { readonly type: 'setLayerVisible'; readonly layerId: Id; readonly visible: boolean }
  | { readonly type: 'setLayerLocked'; readonly layerId: Id; readonly locked: boolean }
  | {
      readonly type: 'lipSync';
      readonly layerId: Id;
      readonly frame: number;
      readonly instanceId: Id;
      readonly from: number;
      readonly to: number;
      readonly keys: readonly MouthKey[];
      readonly mouths: Mouths;
    };
export type CommandType = Command['type'];
export type CommandOf<T extends CommandType> = Extract<Command, { type: T }>;

/** A change between two documents: where, and the state before and after (null: absent). */
export type Change = {
  readonly [K in PutKind]: Omit<Extract<Put, { kind: K }>, 'value'> & {
    readonly before: Extract<Put, { kind: K }>['value'] | null;
    readonly after: Extract<Put, { kind: K }>['value'] | null;
  };
}[PutKind];
