// What the main window hands its drawing area (the Stage, the timeline and the tool panel):
// the state they read and the operations they call. The App owns every value here; the
// drawing area only reads them and hands commands up.
import type { RefObject } from 'react';

import type { Command, Document } from '../model/types';

export type ToolName = 'brush' | 'eraser' | 'fill' | 'select';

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
  fit(): void;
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

export interface Workspace {
  // The document as seen in the open scope, and its version (raised after every change).
  doc: Document;
  version: number;
  frame: number;
  setFrame(frame: number): void;
  // Chosen layer ids of `doc`, the lead layer last (never empty while `doc` has a layer).
  chosenLayers: string[];
  setChosenLayers(ids: string[]): void;

  tool: ToolName;
  setTool(tool: ToolName): void;
  brushColour: string;
  brushSize: number;
  fillColour: string;
  setBrushColour(colour: string): void;
  setBrushSize(size: number): void;
  setFillColour(colour: string): void;
  // The swatches: "#000000ff", "#ffffffff", then every distinct stroke and shape colour.
  swatches: string[];
  pickColour(colour: string): void;
  // Added with the main window: the swatch colour that recolouring replaces, or null.
  recolourFrom: string | null;

  instance: string | null;
  setInstance(id: string | null): void;
  trace: TraceSettings;

  playing: boolean;
  togglePlaying(): void;
  loop: LoopRange;
  setLoop(loop: LoopRange): void;
  // Added with the main window: the animation plays in the playback window instead (the
  // timeline's play controls may offer the switch), and the stored-view state above.
  windowMode: boolean;
  setWindowMode(on: boolean): void;
  viewExtras: ViewExtras;
  setViewExtras(extras: ViewExtras): void;

  // Applies a command to the document (through the history); true when it changed it.
  // Throws the command's Error, whose message is a sentence for the user.
  dispatch(command: Command, joinKey?: string): boolean;
  toast(text: string): void;

  stageRef: RefObject<StageHandle | null>;
  onHover(point: [number, number] | null): void;
  onPick(): void;
  onLipSync(): void;
  recording: boolean;
  canRecord: boolean;
  onRecord(): void;
  others: { frame: number; colour: string }[];
  decodeCount: number;
}
