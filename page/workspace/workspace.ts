// What the main window hands its drawing area (the Stage, the timeline and the tool panel):
// the editing state they read and the operations they call. The main window owns every value
// here; the drawing area only reads them and hands changes and commands up.
import type { SymbolThumbs } from '../lipsync/thumbs';
import type { RefObject } from 'react';

import type { Colour, Command, Document, Id, Sound } from '../model/types';
import type { ToolName } from './tools';


export interface LoopRange {
  on: boolean;
  from: number;
  to: number;
}

export interface PeerCursor {
  peer: number;
  name: string;
  colour: string;
  x: number;
  y: number;
}

// The operations of the mounted Stage that the main window calls.
export interface StageHandle {
  resetTrace(): void;
  /** Fits a page of this size into the Stage: the caller's page, which the Stage may not show yet. */
  fit(page: { readonly width: number; readonly height: number }): void;
  busy(): boolean;
  showOthers(cursors: PeerCursor[]): void;
}

export interface TraceSettings {
  slots: string[];
  at: number;
  show: boolean;
  manipulate: boolean;
  whole: boolean;
  above: boolean;
  fills: boolean;
}

// The trace settings a loaded drawing starts with.
export const defaultTrace: TraceSettings = Object.freeze({
  slots: [],
  at: 0,
  show: true,
  manipulate: false,
  whole: true,
  above: true,
  fills: false,
}) as TraceSettings;

// The parts of the editing view that the timeline and the Stage keep and that are stored with
// the master or a scene (opaque to the main window; guides and perspectives only when set).
export interface ViewExtras {
  scroll: unknown;
  onion: unknown;
  multi: unknown;
  guides?: unknown;
  perspectives?: unknown;
}

export interface ScopeEntry {
  symbolId: Id;
}

// The main window's editing state: one readonly record, replaced whole by every change.
export interface EditingState {
  readonly frame: number;
  // In-window playback runs while on; it counts from `playStart`.
  readonly playing: boolean;
  readonly playStart: number;
  // The animation plays in the playback window instead.
  readonly windowMode: boolean;
  readonly loop: LoopRange;
  readonly tool: ToolName;
  readonly brushColour: Colour;
  readonly brushSize: number;
  readonly fillColour: Colour;
  // The swatch colour that recolouring replaces, or null.
  readonly recolourFrom: Colour | null;
  // The chosen placed symbol, or null.
  readonly instance: Id | null;
  // The lip-sync dialog shows while set.
  readonly lipSync: boolean;
  readonly trace: TraceSettings;
  // The symbols and scenes being edited, innermost last.
  readonly scope: readonly ScopeEntry[];
  // The layer selection as kept (the lead layer last); `chosenLayers` filters it.
  readonly layers: readonly Id[];
  readonly viewExtras: ViewExtras;
}

// What the drawing area may change directly. The rest has operations of its own: they tell the
// playback window, keep the play loop, or belong to loading and opening scenes.
export type EditingChange = Partial<
  Omit<EditingState, 'frame' | 'playing' | 'playStart' | 'windowMode' | 'loop' | 'recolourFrom' | 'trace' | 'scope' | 'layers'>
>;

export interface Workspace {
  // The document as seen in the open scope, and its version (raised after every change).
  doc: Document;
  version: number;
  editing: EditingState;
  update(change: EditingChange): void;
  setFrame(frame: number): void;
  // Chosen layer ids of `doc`, the lead layer last (never empty while `doc` has a layer).
  chosenLayers: string[];
  setChosenLayers(ids: string[]): void;
  // The swatches: "#000000ff", "#ffffffff", then every distinct stroke and shape colour.
  swatches: string[];
  pickColour(colour: string): void;
  togglePlaying(): void;
  setLoop(loop: LoopRange): void;
  setWindowMode(on: boolean): void;

  // Applies a command to the document (through the history); true when it changed it.
  // Throws the command's Error, whose message is a sentence for the user.
  dispatch(command: Command, joinKey?: string): boolean;
  toast(text: string): void;

  stageRef: RefObject<StageHandle | null>;
  onHover(point: [number, number] | null): void;
  onPick(): void;
  onLipSync(): void;
  // What each frame of the chosen instance's symbol draws, for its frame picker; null without one.
  instanceThumbs: SymbolThumbs | null;
  recording: boolean;
  canRecord: boolean;
  onRecord(): void;
  others: { frame: number; colour: string }[];
  decodeCount: number;
  // A sound's waveform, 200 peaks a second, or null while it is not decoded.
  peaks?(sound: Sound): Float32Array | null;
}
