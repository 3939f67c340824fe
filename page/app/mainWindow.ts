// The main window's state and the operations on it, kept outside React so that every part
// (the top bar, the drawing area, the file actions, playback) reads one current value. React
// re-renders when `subscribe` listeners are told of a change.
import { createRef } from 'react';

import { ask } from '../bridge/dialogs';
import { errorText } from '../bridge/errorText';
import type { UnlistenFn } from '../bridge/events';
import { AutoSaver, loadAutoSave, storeAutoSave } from '../files/autoSave';
import { FileActions, type FileHost, type FileIo, type FileState } from '../files/fileActions';
import { DEFAULT_SCENE_VIEW, enterSceneAt, type SceneHost, storeSceneView, symbolName } from '../library/sceneNavigation';
import { fps as framesPerSecond } from '../model/document';
import type { Colour, Command, Document, Id, SceneView } from '../model/types';
import { PlayerLink } from '../playback/playerLink';
import { stepFrame } from '../playback/stepFrame';
import { colourPick, swatchesOf } from './swatches';
import { Toaster } from './toasts';
import { defaultTrace, type LoopRange, type StageHandle, type ToolName, type TraceSettings, type ViewExtras } from '../workspace/workspace';

// What the main window needs of the editing history.
export interface RestorePlanLike {
  readonly command: Command;
}
export interface HistoryLike {
  doc: Document;
  readonly canUndo: boolean;
  readonly canRedo: boolean;
  dispatch(command: Command, joinKey?: string): boolean;
  undoing(): RestorePlanLike | null;
  redoing(): RestorePlanLike | null;
  undone(): void;
  redone(): void;
}

// The document engine the main window drives.
export interface Engine {
  createHistory(doc: Document): HistoryLike;
  applyCommand(doc: Document, command: Command): Document;
  newSceneDocument(): Document;
  scopedDocument(doc: Document, symbolId: Id | null): Document;
  documentLength(doc: Document): number;
  hasScenes(doc: Document): boolean;
}

export interface ScopeEntry {
  symbolId: Id;
}

export const DISCARD_QUESTION = 'This drawing has unsaved changes. Discard them?';
const NO_LOOP: LoopRange = { on: false, from: 0, to: 0 };

function loopOf(value: unknown): LoopRange {
  if (typeof value !== 'object' || value === null) return { ...NO_LOOP };
  const v = value as Record<string, unknown>;
  const int = (n: unknown) => (typeof n === 'number' && Number.isFinite(n) ? Math.max(0, Math.floor(n)) : 0);
  return { on: v.on === true, from: int(v.from), to: int(v.to) };
}

function extrasOf(view: SceneView): ViewExtras {
  const extras: ViewExtras = { scroll: view.scroll, onion: view.onion, multi: view.multi };
  if (view.guides !== undefined) extras.guides = view.guides;
  if (view.perspectives !== undefined) extras.perspectives = view.perspectives;
  return extras;
}

export class MainWindow {
  history: HistoryLike;
  fileState: FileState;
  appVersion = '0.0.0';
  // Raised after every change of the document, a load or a save.
  version = 0;
  frame = 0;
  playing = false;
  playStart = 0;
  windowMode = false;
  loop: LoopRange = { ...NO_LOOP };
  tool: ToolName = 'brush';
  brushColour: Colour = '#000000ff';
  brushSize = 4;
  fillColour: Colour = '#000000ff';
  // The colour recolouring replaces, or null.
  recolourFrom: Colour | null = null;
  instance: Id | null = null;
  lipSync = false;
  trace: TraceSettings = defaultTrace;
  // The symbols and scenes being edited, innermost last.
  scope: ScopeEntry[] = [];
  // The layer selection as kept (the lead layer last); `chosenLayers` filters it.
  layerSelection: Id[] = [];
  viewExtras: ViewExtras = extrasOf(DEFAULT_SCENE_VIEW);
  autoSave: boolean;
  toastText: string | null = null;
  readonly stageRef = createRef<StageHandle>();
  readonly player: PlayerLink;
  readonly files: FileActions;

  private readonly listeners = new Set<() => void>();
  private revision = 0;
  private readonly toaster: Toaster;
  private readonly autoSaver: AutoSaver;
  private playFrameRequest: number | null = null;
  private playStartedAt = 0;
  private swatchCache: { doc: Document; swatches: Colour[] } | null = null;

  constructor(
    readonly engine: Engine,
    io: FileIo,
    options: { player?: PlayerLink; askDiscard?: () => Promise<boolean>; storage?: Storage } = {},
  ) {
    const start = engine.newSceneDocument();
    this.history = engine.createHistory(start);
    this.fileState = { savedDoc: start, path: null, readOnly: false };
    this.autoSave = loadAutoSave(options.storage);
    this.player = options.player ?? new PlayerLink();
    this.toaster = new Toaster((text) => {
      this.toastText = text;
      this.changed();
    });
    if (options.askDiscard) this.askDiscard = options.askDiscard;
    this.files = new FileActions(this.fileHost(), io);
    this.autoSaver = new AutoSaver({
      facts: () => ({ on: this.autoSave, path: this.fileState.path, readOnly: this.fileState.readOnly, dirty: this.isDirty() }),
      busy: () => this.stageRef.current?.busy() ?? false,
      write: (path) => this.files.writeDrawing(path),
    });
    if (engine.hasScenes(start)) this.enterSceneAt(0);
  }

  // ---- Change notification ----------------------------------------------------------------

  subscribe = (listener: () => void): UnlistenFn => {
    this.listeners.add(listener);
    return () => void this.listeners.delete(listener);
  };

  getRevision = (): number => this.revision;

  private changed(): void {
    this.revision++;
    for (const listener of [...this.listeners]) listener();
  }

  // Raises the document version: the window re-renders, the title and auto-save follow.
  rerender(): void {
    this.version++;
    this.autoSaver.changed();
    this.changed();
  }

  dispose(): void {
    this.stopPlayLoop();
    this.autoSaver.cancel();
    this.toaster.dispose();
  }

  // ---- Documents ----------------------------------------------------------------------------

  doc(): Document {
    return this.history.doc;
  }

  openSymbolId(): Id | null {
    return this.scope.length > 0 ? this.scope[this.scope.length - 1]!.symbolId : null;
  }

  scopeDoc(): Document {
    return this.engine.scopedDocument(this.history.doc, this.openSymbolId());
  }

  chosenLayers(): Id[] {
    const chosen = this.selectionInScope();
    if (chosen.length > 0) return chosen;
    const layers = this.scopeDoc().root.layers;
    return layers.length > 0 ? [layers[0]!.id] : [];
  }

  // The kept layer selection without the layers the open timeline does not hold.
  private selectionInScope(): Id[] {
    const ids = new Set(this.scopeDoc().root.layers.map((l) => l.id));
    return this.layerSelection.filter((id) => ids.has(id));
  }

  isDirty(): boolean {
    return this.history.doc !== this.fileState.savedDoc;
  }

  startDocument(): Document {
    return this.engine.newSceneDocument();
  }

  // The one entry for document changes. An Error of the command reaches the caller unchanged.
  dispatch(command: Command, joinKey?: string): boolean {
    const before = this.history.doc;
    const applied = this.history.dispatch(command, joinKey);
    // A stored view can change the document without an undo step: the player follows it too.
    if (this.history.doc !== before) {
      this.player.command(command);
      this.fitScenesNow();
      this.rerender();
    }
    return applied;
  }

  // Lays the scenes out end to end again, outside the history.
  fitScenesNow(): void {
    const doc = this.history.doc;
    const fitted = this.engine.applyCommand(doc, { type: 'fitScenes' });
    if (fitted === doc) return;
    this.history.doc = fitted;
    this.player.command({ type: 'fitScenes' });
  }

  // Undo and redo apply the entry's restore command outside the stacks, then move the entry.
  undo(): void {
    this.replay(this.history.undoing(), () => this.history.undone());
  }

  redo(): void {
    this.replay(this.history.redoing(), () => this.history.redone());
  }

  private replay(plan: RestorePlanLike | null, move: () => void): void {
    if (!plan) return;
    let after: Document;
    try {
      after = this.engine.applyCommand(this.history.doc, plan.command);
    } catch (error) {
      this.toast(errorText(error));
      return;
    }
    this.history.doc = after;
    move();
    this.player.command(plan.command);
    this.fitScenesNow();
    this.rerender();
  }

  canUndo(): boolean {
    return this.history.canUndo;
  }

  canRedo(): boolean {
    return this.history.canRedo;
  }

  // ---- Messages -----------------------------------------------------------------------------

  toast(text: string): void {
    this.toaster.show(text);
  }

  askDiscard(): Promise<boolean> {
    return ask(DISCARD_QUESTION, { title: 'Kivo', kind: 'warning', okLabel: 'Discard', cancelLabel: 'Cancel' });
  }

  // Answers true (and says why) while this window is a guest in a shared session.
  refuseIfGuest(): boolean {
    return false;
  }

  // ---- Tools and colours --------------------------------------------------------------------

  swatches(): Colour[] {
    const doc = this.history.doc;
    if (this.swatchCache?.doc !== doc) this.swatchCache = { doc, swatches: swatchesOf(doc) };
    return this.swatchCache.swatches;
  }

  pickColour(colour: Colour): void {
    const pick = colourPick(this.tool, colour, this.swatches());
    if (pick.target === 'fill') this.fillColour = colour;
    else this.brushColour = colour;
    this.recolourFrom = pick.recolourFrom;
    this.changed();
  }

  set<K extends 'tool' | 'brushColour' | 'brushSize' | 'fillColour' | 'instance' | 'lipSync' | 'viewExtras'>(key: K, value: this[K]): void {
    if (this[key] === value) return;
    this[key] = value;
    this.changed();
  }

  setChosenLayers(ids: Id[]): void {
    this.layerSelection = [...ids];
    this.changed();
  }

  setAutoSave(on: boolean): void {
    this.autoSave = on;
    storeAutoSave(on);
    this.autoSaver.changed();
    this.changed();
  }

  // ---- Frames and playback ------------------------------------------------------------------

  setFrame(frame: number): void {
    const next = Math.max(0, Math.floor(frame));
    if (next === this.frame) return;
    this.frame = next;
    if (this.windowMode && !this.playing) this.player.playing(false, next);
    this.changed();
  }

  setLoop(loop: LoopRange): void {
    this.loop = { ...loop };
    this.player.loop(this.loop);
    this.changed();
  }

  togglePlaying(): void {
    this.setPlaying(!this.playing);
  }

  setPlaying(on: boolean): void {
    if (on === this.playing) return;
    this.playing = on;
    this.playStart = this.frame;
    if (this.windowMode) this.player.playing(on, this.frame);
    else if (on) this.startPlayLoop();
    else this.stopPlayLoop();
    this.changed();
  }

  // The playback window started or stopped by itself.
  playerPlaying(on: boolean): void {
    if (!this.windowMode || on === this.playing) return;
    this.playing = on;
    this.changed();
  }

  setWindowMode(on: boolean): Promise<void> {
    if (on === this.windowMode) return Promise.resolve();
    const wasPlaying = this.playing;
    this.setPlaying(false);
    this.windowMode = on;
    this.changed();
    if (!on) return Promise.resolve();
    if (wasPlaying) this.player.playing(false, this.frame);
    return this.openPlayer();
  }

  // Opening the playback window; it announces itself with `kivo:ready` and is then sent all.
  openPlayer: () => Promise<void> = async () => undefined;

  playerReady(): void {
    this.player.setConnected(true);
    this.player.snapshot(this.history.doc);
    this.player.loop(this.loop);
    this.player.scope(this.openSymbolId());
    this.player.playing(this.windowMode && this.playing, this.frame);
  }

  playerGone(): void {
    this.player.setConnected(false);
    if (this.windowMode) {
      this.windowMode = false;
      this.playing = false;
      this.changed();
    }
  }

  snapshotToPlayer(): void {
    this.player.snapshot(this.history.doc);
  }

  private startPlayLoop(): void {
    this.stopPlayLoop();
    if (typeof requestAnimationFrame === 'undefined') return;
    this.playStartedAt = performance.now();
    const tick = (now: number) => {
      this.playFrameRequest = requestAnimationFrame(tick);
      const doc = this.scopeDoc();
      const fps = framesPerSecond(doc.settings);
      const elapsed = Math.floor((Math.max(0, now - this.playStartedAt) / 1000) * fps);
      const next = stepFrame(this.playStart, elapsed, this.engine.documentLength(doc), this.loop);
      if (next !== this.frame) {
        this.frame = next;
        this.changed();
      }
    };
    this.playFrameRequest = requestAnimationFrame(tick);
  }

  private stopPlayLoop(): void {
    if (this.playFrameRequest !== null && typeof cancelAnimationFrame !== 'undefined') cancelAnimationFrame(this.playFrameRequest);
    this.playFrameRequest = null;
  }

  // ---- Scenes and views ---------------------------------------------------------------------

  currentView(): SceneView {
    return {
      frame: this.frame,
      layers: this.selectionInScope(),
      scroll: this.viewExtras.scroll,
      onion: this.viewExtras.onion,
      loop: { ...this.loop },
      multi: this.viewExtras.multi,
      ...(this.viewExtras.guides !== undefined ? { guides: this.viewExtras.guides } : {}),
      ...(this.viewExtras.perspectives !== undefined ? { perspectives: this.viewExtras.perspectives } : {}),
    };
  }

  // Shows a stored view (or the default one) of the timeline now open.
  private restoreView(view: SceneView | undefined, frame?: number): void {
    const shown = view ?? DEFAULT_SCENE_VIEW;
    const wanted = frame ?? (typeof shown.frame === 'number' && Number.isFinite(shown.frame) ? shown.frame : 0);
    this.frame = Math.max(0, Math.floor(wanted));
    this.layerSelection = Array.isArray(shown.layers) ? shown.layers.filter((id): id is string => typeof id === 'string') : [];
    this.loop = loopOf(shown.loop);
    this.viewExtras = extrasOf(shown);
    this.player.loop(this.loop);
  }

  private sceneHost(): SceneHost {
    return {
      doc: () => this.history.doc,
      adoptDocument: (doc) => {
        this.history.doc = doc;
      },
      applyCommand: (doc, command) => this.engine.applyCommand(doc, command),
      openSymbolId: () => this.openSymbolId(),
      currentView: () => this.currentView(),
      openScene: (symbolId, frame, view) => {
        this.scope = [{ symbolId }];
        this.instance = null;
        this.restoreView(view, frame);
        this.player.scope(symbolId);
        this.changed();
      },
      centreStage: () => this.stageRef.current?.fit(),
      rerender: () => this.rerender(),
    };
  }

  storeSceneView(): void {
    storeSceneView(this.sceneHost());
  }

  enterSceneAt(frame: number): void {
    enterSceneAt(this.sceneHost(), frame);
  }

  symbolName(symbolId: Id): string {
    return symbolName(this.history.doc, symbolId);
  }

  // ---- Files --------------------------------------------------------------------------------

  private fileHost(): FileHost {
    return {
      doc: () => this.history.doc,
      fileState: () => this.fileState,
      setFileState: (state) => {
        this.fileState = state;
      },
      appVersion: () => this.appVersion,
      isDirty: () => this.isDirty(),
      askDiscard: () => this.askDiscard(),
      refuseIfGuest: () => this.refuseIfGuest(),
      startDocument: () => this.startDocument(),
      storeSceneView: () => this.storeSceneView(),
      rerender: () => this.rerender(),
      replaceHistory: (doc) => {
        this.history = this.engine.createHistory(doc);
      },
      resetEditing: () => {
        this.setPlaying(false);
        this.trace = defaultTrace;
        this.stageRef.current?.resetTrace();
        this.scope = [];
        this.instance = null;
        // The master's own stored view: storing it again before a save then changes nothing.
        this.restoreView(this.history.doc.view);
        this.player.scope(null);
      },
      snapshotToPlayer: () => this.snapshotToPlayer(),
      fitStage: () => this.stageRef.current?.fit(),
      enterSceneAt: (frame) => this.enterSceneAt(frame),
    };
  }
}
