// Moving between the master timeline and its scenes, with each one's editing view stored in
// the document (so a saved file reopens where the user left it).
import { timelineLength } from '../model/document';
import { sameValue } from '../model/sameValue';
import { sceneAt } from '../model/scenes';
import type { Command, Document, Id, SceneView } from '../model/types';

// The view a timeline counts as having when none is stored.
export const DEFAULT_SCENE_VIEW: SceneView = {
  frame: 0,
  layers: [],
  scroll: 0,
  onion: false,
  loop: { on: false, from: 0, to: 0 },
  multi: false,
};

export interface SceneHost {
  // The history's current document, and taking a new one without an undo entry.
  doc(): Document;
  adoptDocument(doc: Document): void;
  applyCommand(doc: Document, command: Command): Document;
  // The symbol being edited (the innermost scope entry), or null at the master.
  openSymbolId(): Id | null;
  // The editing view of the moment: frame, chosen layers and the timeline's own settings.
  currentView(): SceneView;
  // Makes that scene the only scope, showing the given frame and the rest of its view.
  openScene(symbolId: Id, frame: number, view: SceneView | undefined): void;
  centreStage(): void;
  rerender(): void;
}

// Where the current view goes: null for the master, a scene's id, or nothing inside a symbol
// that is not a scene.
function viewOwner(doc: Document, openId: Id | null): { symbolId: Id | null; stored: SceneView | undefined } | null {
  if (openId === null) return { symbolId: null, stored: doc.view };
  const symbol = Object.hasOwn(doc.library, openId) ? doc.library[openId] : undefined;
  if (!symbol || symbol.scene !== true) return null;
  return { symbolId: openId, stored: symbol.view };
}

export function storeSceneView(host: SceneHost): void {
  const doc = host.doc();
  const owner = viewOwner(doc, host.openSymbolId());
  if (!owner) return;
  const view = host.currentView();
  if (sameValue(view, owner.stored ?? DEFAULT_SCENE_VIEW)) return;
  host.adoptDocument(host.applyCommand(doc, { type: 'setSceneView', symbolId: owner.symbolId, view }));
  host.rerender();
}

export function enterSceneAt(host: SceneHost, masterFrame: number): void {
  const play = sceneAt(host.doc(), masterFrame);
  if (!play || play.symbol.scene !== true) return;
  storeSceneView(host);
  // The stored view may have changed the document: look the scene up again.
  const symbol = host.doc().library[play.symbol.id] ?? play.symbol;
  const last = timelineLength(symbol) - 1;
  const wanted = symbol.view?.frame ?? play.frame;
  const frame = Math.min(Math.max(0, Math.floor(Number.isFinite(wanted) ? wanted : 0)), last);
  host.openScene(symbol.id, frame, symbol.view);
  host.centreStage();
}

export function symbolName(doc: Document, symbolId: Id): string {
  return Object.hasOwn(doc.library, symbolId) ? doc.library[symbolId]!.name : '?';
}
