// The main window's state and the operations on it, kept outside React so that every part
// (the top bar, the drawing area, the file actions, playback) reads one current value. React
// re-renders when `subscribe` listeners are told of a change.
import { createRef } from 'react';

import { ask, message } from '../bridge/dialogs';
import type { UnlistenFn } from '../bridge/events';
import { applyCommand, History } from '../commands';
import { AutoSaver, loadAutoSave, storeAutoSave } from '../files/autoSave';
import { FileActions, type FileHost, type FileIo, type FileState } from '../files/fileActions';
import { invoke } from '../bridge/invoke';
import { DEFAULT_SCENE_VIEW, enterSceneAt, type SceneHost, storeSceneView, symbolName } from '../library/sceneNavigation';
import { documentLength, fps as framesPerSecond, hasScenes, newSceneDocument } from '../model/document';
import { scenesLayer } from '../model/scenes';
import { scopedDocument } from '../model/scope';
import { soundPlacements } from '../model/sounds';
import type { Colour, Command, Document, Id, Mouths, SceneView } from '../model/types';
import { listenToVoice } from '../lipsync/listenToVoice';
import { runLipSync, type LipSyncHost } from '../lipsync/runLipSync';
import { symbolThumbs, type SymbolThumbs } from '../lipsync/thumbs';
import { pickScreenColour } from '../picker/pickScreenColour';
import { PlayerLink } from '../playback/playerLink';
import * as sessionClient from '../sessions/client';
import { type SessionLink, SessionController, type SessionWindow } from '../sessions/sessionController';
import { stepFrame } from '../playback/stepFrame';
import { AudioEngine } from '../sound/audioEngine';
import { mixdown } from '../sound/mixdown';
import { findInstance } from '../stage/select';
import { toolOf } from '../workspace/tools';
import { defaultTrace, type EditingState, type LoopRange, type StageHandle, type ViewExtras } from '../workspace/workspace';
import { LiveRecording } from './recordingTakes';
import { colourPick, swatchesOf } from './swatches';
import { OncePerFrame } from './oncePerFrame';
import { Toaster } from './toasts';

export const DISCARD_QUESTION = 'This drawing has unsaved changes. Discard them?';
const NO_LOOP: LoopRange = Object.freeze({ on: false, from: 0, to: 0 });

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

// The editing state a new main window starts with.
export const START_EDITING: EditingState = Object.freeze({
  frame: 0,
  playing: false,
  playStart: 0,
  windowMode: false,
  loop: NO_LOOP,
  tool: 'brush',
  brushColour: '#000000ff',
  brushSize: 4,
  fillColour: '#000000ff',
  recolourFrom: null,
  instance: null,
  lipSync: false,
  trace: defaultTrace,
  scope: [],
  layers: [],
  viewExtras: extrasOf(DEFAULT_SCENE_VIEW),
});

function isScene(doc: Document, symbolId: Id): boolean {
  return scenesLayer(doc)?.spans.some((span) => span.elements[0]?.type === 'instance' && span.elements[0].symbolId === symbolId) ?? false;
}

export class MainWindow {
  history: History;
  fileState: FileState;
  appVersion = '0.0.0';
  // Raised after every change of the document, a load or a save.
  version = 0;
  autoSave: boolean;
  toastText: string | null = null;
  readonly stageRef = createRef<StageHandle>();
  readonly player: PlayerLink;
  readonly files: FileActions;
  // The window's sound engine; none where the platform has no Web Audio.
  readonly audio: AudioEngine | null;
  // Raised whenever a sound's decode settles, so the timeline draws its waveforms again.
  decodeCount = 0;
  readonly takes: LiveRecording;
  readonly session: SessionController;

  private state: EditingState = START_EDITING;
  private readonly listeners = new Set<() => void>();
  // The revision React last rendered: raised once per display frame, however many changes came.
  private revision = 0;
  private readonly showChanges = new OncePerFrame(() => {
    this.revision++;
    this.tellSession();
    for (const listener of [...this.listeners]) listener();
  });
  private readonly toaster: Toaster;
  private readonly autoSaver: AutoSaver;
  private playFrameRequest: number | null = null;
  private playStartedAt = 0;
  private swatchCache: { doc: Document; swatches: Colour[] } | null = null;
  // The frame in-window playback showed last, null before its first; and the placements it plays.
  private lastPlayFrame: number | null = null;
  private playedPlacements = '';
  private thumbsCache: { symbolId: Id; version: number; thumbs: SymbolThumbs | null } | null = null;
  private readonly voiceTools: Pick<LipSyncHost, 'mixdown' | 'listen'>;

  // What the session last heard of this window's place and document.
  private sessionSeen = { frame: 0, scope: null as Id | null, version: 0 };

  constructor(
    io: FileIo,
    options: {
      player?: PlayerLink;
      askDiscard?: () => Promise<boolean>;
      storage?: Storage;
      audio?: AudioEngine | null;
      voiceTools?: Pick<LipSyncHost, 'mixdown' | 'listen'>;
      sessionLink?: SessionLink;
    } = {},
  ) {
    this.voiceTools = options.voiceTools ?? { mixdown: (...args) => mixdown(...args), listen: listenToVoice };
    const start = newSceneDocument();
    this.history = new History(start);
    this.fileState = { savedDoc: start, path: null, readOnly: false };
    this.autoSave = loadAutoSave(options.storage);
    this.player = options.player ?? new PlayerLink();
    this.toaster = new Toaster((text) => {
      this.toastText = text;
      this.changed();
    });
    if (options.askDiscard) this.askDiscard = options.askDiscard;
    this.audio = options.audio !== undefined ? options.audio : typeof AudioContext === 'undefined' ? null : new AudioEngine();
    if (this.audio)
      this.audio.onDecoded = () => {
        this.decodeCount++;
        this.changed();
      };
    this.takes = new LiveRecording({
      scopeDoc: () => this.scopeDoc(),
      frame: () => this.editing.frame,
      chosenLayers: () => this.chosenLayers(),
      playFromHere: () => {
        this.update({ playStart: this.editing.frame });
        this.setPlaying(true);
      },
      stopPlaying: () => this.setPlaying(false),
      dispatch: (command) => this.dispatch(command),
      toast: (text) => this.toast(text),
      showError: (text) => message(text, { title: 'Kivo', kind: 'error' }),
      decode: async (sound) => (this.audio ? this.audio.decode(sound) : null),
      startRecord: () => invoke('start_record'),
      stopRecord: () => invoke<string | null>('stop_record'),
      readFile: (path) => io.readFile(path),
      changed: () => this.changed(),
    });
    this.files = new FileActions(this.fileHost(), io);
    this.session = new SessionController(this.sessionWindow(), options.sessionLink ?? sessionClient, options.storage);
    this.autoSaver = new AutoSaver({
      facts: () => ({ on: this.autoSave, path: this.fileState.path, readOnly: this.fileState.readOnly, dirty: this.isDirty() }),
      busy: () => this.stageRef.current?.busy() ?? false,
      write: (path) => this.files.writeDrawing(path),
    });
    if (hasScenes(start)) this.enterSceneAt(0);
  }

  // ---- Change notification ----------------------------------------------------------------

  subscribe = (listener: () => void): UnlistenFn => {
    this.listeners.add(listener);
    return () => void this.listeners.delete(listener);
  };

  getRevision = (): number => this.revision;

  // Edits from peers can arrive many times a frame: the window shows them once per frame.
  private changed(): void {
    this.showChanges.request();
  }

  get editing(): EditingState {
    return this.state;
  }

  // The one writer of the editing state: a new record with the change, and a re-render when
  // anything in it differs.
  update(change: Partial<EditingState>): void {
    const current = this.state as unknown as Record<string, unknown>;
    const differs = Object.entries(change).some(([key, value]) => !Object.is(current[key], value));
    if (!differs) return;
    const before = this.state;
    this.state = Object.freeze({ ...this.state, ...change });
    this.changed();
    if (this.state.frame !== before.frame) {
      // Stepping or dragging through frames plays the snippet under the frame.
      if (!this.state.playing && this.state.scope.length === 0) this.audio?.scrub(this.scopeDoc(), this.state.frame);
      this.takes.checkAutoStop();
    }
  }

  // Raises the document version: the window re-renders, the title and auto-save follow.
  rerender(): void {
    this.version++;
    this.autoSaver.changed();
    this.changed();
    this.replayIfPlacementsMoved();
    this.takes.checkAutoStop();
  }

  dispose(): void {
    this.stopPlayLoop();
    this.audio?.stop();
    this.autoSaver.cancel();
    this.toaster.dispose();
    this.showChanges.cancel();
  }

  // ---- Documents ----------------------------------------------------------------------------

  doc(): Document {
    return this.history.doc;
  }

  openSymbolId(): Id | null {
    const scope = this.editing.scope;
    return scope.length > 0 ? scope[scope.length - 1]!.symbolId : null;
  }

  scopeDoc(): Document {
    return scopedDocument(this.history.doc, this.openSymbolId());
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
    return this.editing.layers.filter((id) => ids.has(id));
  }

  isDirty(): boolean {
    return this.history.doc !== this.fileState.savedDoc;
  }

  startDocument(): Document {
    return newSceneDocument();
  }

  // The one entry for document changes. An Error of the command reaches the caller unchanged
  // (a guest's edit that does not apply on its own view is dropped instead).
  dispatch(command: Command, joinKey?: string): boolean {
    const inSession = this.session.dispatch(command, joinKey);
    if (inSession !== null) return inSession;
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
    const fitted = applyCommand(doc, { type: 'fitScenes' });
    if (fitted === doc) return;
    this.history.doc = fitted;
    this.player.command({ type: 'fitScenes' });
  }

  // Undo and redo apply the entry's restore command outside the stacks, then move the entry; in a
  // session a guest proposes it and the host sends it on.
  undo(): void {
    void this.session.undoRedo('undo');
  }

  redo(): void {
    void this.session.undoRedo('redo');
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
    return this.session.refuseIfGuest();
  }

  // ---- Tools and colours --------------------------------------------------------------------

  swatches(): Colour[] {
    const doc = this.history.doc;
    if (this.swatchCache?.doc !== doc) this.swatchCache = { doc, swatches: swatchesOf(doc) };
    return this.swatchCache.swatches;
  }

  pickColour(colour: Colour): void {
    const pick = colourPick(this.editing.tool, colour, this.swatches());
    const recolourFrom = pick.recolourFrom;
    this.update(pick.target === 'fill' ? { fillColour: colour, recolourFrom } : { brushColour: colour, recolourFrom });
  }

  // Takes a colour from anywhere on the screen, for the tools with a colour of their own.
  pickScreenColour(): void {
    void pickScreenColour({
      picksColours: () => toolOf(this.editing.tool).colour !== null,
      pickColour: (colour) => this.pickColour(colour),
      toast: (text) => this.toast(text),
    });
  }

  setChosenLayers(ids: readonly Id[]): void {
    this.update({ layers: [...ids] });
  }

  setAutoSave(on: boolean): void {
    this.autoSave = on;
    storeAutoSave(on);
    this.autoSaver.changed();
    this.changed();
  }

  // ---- Lip sync -----------------------------------------------------------------------------

  // The library symbol of the chosen instance as it stands at the frame shown, or null.
  chosenSymbolId(): Id | null {
    const id = this.editing.instance;
    if (id === null) return null;
    return findInstance(this.scopeDoc(), this.editing.frame, id)?.instance.symbolId ?? null;
  }

  // What each frame of the chosen instance's symbol draws; worked out again only for another
  // symbol or another document version.
  lipSyncThumbs(): SymbolThumbs | null {
    const symbolId = this.chosenSymbolId();
    if (symbolId === null) return null;
    const cache = this.thumbsCache;
    if (cache?.symbolId === symbolId && cache.version === this.version) return cache.thumbs;
    const thumbs = symbolThumbs(this.history.doc, symbolId);
    this.thumbsCache = { symbolId, version: this.version, thumbs };
    return thumbs;
  }

  runLipSync = (mouths: Mouths, voiceLayerId: Id): Promise<string | null> =>
    runLipSync(
      {
        instanceId: this.editing.instance,
        doc: this.scopeDoc(),
        frame: this.editing.frame,
        ...this.voiceTools,
        dispatch: (command) => this.dispatch(command),
        toast: (text) => this.toast(text),
      },
      mouths,
      voiceLayerId,
    );

  closeLipSync = (): void => this.update({ lipSync: false });

  // ---- Frames and playback ------------------------------------------------------------------

  setFrame(frame: number): void {
    const next = Math.max(0, Math.floor(frame));
    if (next === this.editing.frame) return;
    this.update({ frame: next });
    if (this.editing.windowMode && !this.editing.playing) this.player.playing(false, next);
  }

  setLoop(loop: LoopRange): void {
    this.update({ loop: { ...loop } });
    this.player.loop(this.editing.loop);
  }

  togglePlaying(): void {
    this.setPlaying(!this.editing.playing);
  }

  setPlaying(on: boolean): void {
    const { playing, frame, windowMode } = this.editing;
    if (on === playing) return;
    this.update({ playing: on, playStart: frame });
    if (windowMode) this.player.playing(on, frame);
    else if (on) this.startPlayLoop();
    else this.stopPlayLoop();
  }

  // The playback window started or stopped by itself.
  playerPlaying(on: boolean): void {
    if (!this.editing.windowMode || on === this.editing.playing) return;
    this.update({ playing: on });
  }

  setWindowMode(on: boolean): Promise<void> {
    if (on === this.editing.windowMode) return Promise.resolve();
    const wasPlaying = this.editing.playing;
    this.setPlaying(false);
    this.update({ windowMode: on });
    if (!on) return Promise.resolve();
    if (wasPlaying) this.player.playing(false, this.editing.frame);
    return this.openPlayer();
  }

  // Opening the playback window; it announces itself with `kivo:ready` and is then sent all.
  openPlayer: () => Promise<void> = async () => undefined;

  playerReady(): void {
    this.player.setConnected(true);
    this.player.snapshot(this.history.doc);
    this.player.loop(this.editing.loop);
    this.player.scope(this.openSymbolId());
    this.player.playing(this.editing.windowMode && this.editing.playing, this.editing.frame);
  }

  playerGone(): void {
    this.player.setConnected(false);
    if (this.editing.windowMode) this.update({ windowMode: false, playing: false });
  }

  snapshotToPlayer(): void {
    this.player.snapshot(this.history.doc);
  }

  private startPlayLoop(): void {
    this.stopPlayLoop();
    if (typeof requestAnimationFrame === 'undefined') return;
    this.playStartedAt = performance.now();
    this.lastPlayFrame = null;
    const tick = (now: number) => {
      this.playFrameRequest = requestAnimationFrame(tick);
      const doc = this.scopeDoc();
      const fps = framesPerSecond(doc.settings);
      const elapsed = Math.floor((Math.max(0, now - this.playStartedAt) / 1000) * fps);
      const next = stepFrame(this.editing.playStart, elapsed, documentLength(doc), this.editing.loop);
      // Sound starts with the first frame and again at every wrap back to the start.
      const wrapped = this.lastPlayFrame === null || next < this.lastPlayFrame;
      this.lastPlayFrame = next;
      this.update({ frame: next });
      if (wrapped) this.playSoundFrom(next);
    };
    this.playFrameRequest = requestAnimationFrame(tick);
  }

  private stopPlayLoop(): void {
    if (this.playFrameRequest !== null && typeof cancelAnimationFrame !== 'undefined') cancelAnimationFrame(this.playFrameRequest);
    if (this.playFrameRequest !== null) this.audio?.stop();
    this.playFrameRequest = null;
  }

  // In-window playback sounds at the master timeline and inside exactly one open scene.
  private playSoundFrom(frame: number): void {
    const scope = this.editing.scope;
    const inScene = scope.length === 1 && isScene(this.history.doc, scope[0]!.symbolId);
    if (!this.audio || (scope.length > 0 && !inScene)) return;
    const doc = this.scopeDoc();
    const { loop } = this.editing;
    this.playedPlacements = JSON.stringify(soundPlacements(doc));
    this.audio.play(doc, frame, loop.on ? loop.to + 1 : documentLength(doc));
  }

  // An edit that moves, adds or removes sounds while the master plays starts them over.
  private replayIfPlacementsMoved(): void {
    if (!this.audio || this.playFrameRequest === null || this.editing.scope.length > 0) return;
    if (JSON.stringify(soundPlacements(this.scopeDoc())) === this.playedPlacements) return;
    this.playSoundFrom(this.editing.frame);
  }

  // ---- Scenes and views ---------------------------------------------------------------------

  currentView(): SceneView {
    const { frame, loop, viewExtras } = this.editing;
    return {
      frame,
      layers: this.selectionInScope(),
      scroll: viewExtras.scroll,
      onion: viewExtras.onion,
      loop: { ...loop },
      multi: viewExtras.multi,
      ...(viewExtras.guides !== undefined ? { guides: viewExtras.guides } : {}),
      ...(viewExtras.perspectives !== undefined ? { perspectives: viewExtras.perspectives } : {}),
    };
  }

  // The editing state that shows a stored view (or the default one) of the timeline now open.
  private viewState(view: SceneView | undefined, frame?: number): Partial<EditingState> {
    const shown = view ?? DEFAULT_SCENE_VIEW;
    const wanted = frame ?? (typeof shown.frame === 'number' && Number.isFinite(shown.frame) ? shown.frame : 0);
    return {
      frame: Math.max(0, Math.floor(wanted)),
      layers: Array.isArray(shown.layers) ? shown.layers.filter((id): id is string => typeof id === 'string') : [],
      loop: loopOf(shown.loop),
      viewExtras: extrasOf(shown),
    };
  }

  private sceneHost(): SceneHost {
    return {
      doc: () => this.history.doc,
      adoptDocument: (doc) => {
        this.history.doc = doc;
      },
      // A stored view stays on this side of a session.
      applyCommand: (doc, command) => this.session.keepView(doc, command),
      openSymbolId: () => this.openSymbolId(),
      currentView: () => this.currentView(),
      openScene: (symbolId, frame, view) => {
        this.update({ scope: [{ symbolId }], instance: null, ...this.viewState(view, frame) });
        this.player.loop(this.editing.loop);
        this.player.scope(symbolId);
      },
      centreStage: () => this.stageRef.current?.fit(this.history.doc.settings),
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
        this.history = new History(doc);
        this.session.drawingLoaded();
      },
      resetEditing: () => {
        this.setPlaying(false);
        this.stageRef.current?.resetTrace();
        // The master's own stored view: storing it again before a save then changes nothing.
        this.update({ trace: defaultTrace, scope: [], instance: null, ...this.viewState(this.history.doc.view) });
        this.player.loop(this.editing.loop);
        this.player.scope(null);
      },
      snapshotToPlayer: () => this.snapshotToPlayer(),
      fitStage: () => this.stageRef.current?.fit(this.history.doc.settings),
      enterSceneAt: (frame) => this.enterSceneAt(frame),
    };
  }

  // ---- Shared sessions ----------------------------------------------------------------------

  // Tells the session of a new frame, scope or document version after each change.
  private tellSession(): void {
    const session = this.session as SessionController | undefined; // not yet made while constructing
    if (!session?.session) return;
    const seen = this.sessionSeen;
    const frame = this.editing.frame;
    const scope = this.openSymbolId();
    if (seen.frame !== frame || seen.scope !== scope) {
      this.sessionSeen = { frame, scope, version: this.version };
      session.placeChanged();
    } else if (seen.version !== this.version) {
      this.sessionSeen = { ...seen, version: this.version };
      session.showPeerCursors();
    }
  }

  private sessionWindow(): SessionWindow {
    return {
      history: () => this.history,
      frame: () => this.editing.frame,
      openSymbolId: () => this.openSymbolId(),
      toast: (text) => this.toast(text),
      rerender: () => this.rerender(),
      changed: () => this.changed(),
      fitScenesNow: () => this.fitScenesNow(),
      commandToPlayer: (command) => this.player.command(command),
      snapshotToPlayer: () => this.snapshotToPlayer(),
      loadDrawing: (doc) => this.files.loadDrawing(doc, null, false),
      leaveScope: () => {
        this.update({ scope: [], instance: null });
        this.player.scope(null);
      },
      showOthers: (cursors) => this.stageRef.current?.showOthers(cursors),
      ask: (text, okLabel) => ask(text, { title: 'Kivo', kind: 'warning', okLabel, cancelLabel: 'Cancel' }),
    };
  }
}
