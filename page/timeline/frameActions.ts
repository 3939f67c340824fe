// The timeline's frame and layer commands, built for the chosen layers of the open timeline.
import type { LoopRange } from '../workspace/workspace';
import { spanAt } from '../model/document';
import type { Command, Document, Id, LayerCommandKind } from '../model/types';

export type FrameAction = 'insertFrame' | 'insertBlankKeyframe' | 'removeFrame';

/** The action on every chosen layer at the frame, as one undo step; null without layers. */
export function frameCommand(action: FrameAction, layerIds: readonly Id[], frame: number): Command | null {
  const commands: Command[] = layerIds.map((layerId) => ({ type: action, layerId, frame }));
  if (commands.length === 0) return null;
  return commands.length === 1 ? commands[0]! : { type: 'batch', commands };
}

/**
 * Blank Key Frame as animation programs have it: on a frame that is already a layer's key, the
 * blank key goes on the next frame, and the current frame follows the lead layer (the last) there.
 */
export function blankKeyAction(doc: Document, layerIds: readonly Id[], frame: number): { command: Command | null; frame: number } {
  const targets = layerIds.map((layerId) => {
    const layer = doc.root.layers.find((l) => l.id === layerId);
    return { layerId, at: layer && spanAt(layer, frame)?.start === frame ? frame + 1 : frame };
  });
  const commands: Command[] = targets.map(({ layerId, at }) => ({ type: 'insertBlankKeyframe', layerId, frame: at }));
  const command = commands.length === 0 ? null : commands.length === 1 ? commands[0]! : { type: 'batch' as const, commands };
  return { command, frame: targets.at(-1)?.at ?? frame };
}

/** The symbol whose timeline the document shows as its root (the open scope), or null at the master. */
export function scopeSymbolId(doc: Document): Id | null {
  for (const [id, symbol] of Object.entries(doc.library)) if (symbol.timeline === doc.root) return id;
  return null;
}

/** A name for a new layer of the kind that no layer of the timeline has yet: "Layer 3", "Audio 1". */
export function newLayerName(doc: Document, kind: LayerCommandKind): string {
  const stem = kind === 'audio' ? 'Audio' : 'Layer';
  const taken = new Set(doc.root.layers.map((layer) => layer.name));
  let n = doc.root.layers.filter((layer) => (kind === 'audio' ? layer.kind === 'audio' : layer.kind !== 'audio')).length + 1;
  while (taken.has(`${stem} ${n}`)) n++;
  return `${stem} ${n}`;
}

/** The addLayer command: the new layer goes just above the lead layer (on top without one). */
export function addLayerCommand(doc: Document, kind: LayerCommandKind, id: Id, leadId: Id | undefined): Command {
  const lead = doc.root.layers.findIndex((layer) => layer.id === leadId);
  return {
    type: 'addLayer',
    symbolId: scopeSymbolId(doc),
    layer: { id, name: newLayerName(doc, kind), kind },
    ...(lead >= 0 ? { index: lead } : {}),
  };
}

/**
 * The chosen layers after a click on a layer row: a plain click chooses only that layer; with
 * Ctrl, Meta or Shift it is added (as the new lead, the last) or, when already chosen and not
 * the only one, taken away.
 */
export function chooseLayer(chosen: readonly Id[], id: Id, adding: boolean): Id[] {
  if (!adding) return [id];
  if (!chosen.includes(id)) return [...chosen, id];
  const rest = chosen.filter((c) => c !== id);
  return rest.length > 0 ? rest : [id];
}

/** The loop range with one end set; an end set past the other takes that one along. */
export function loopWithEnd(loop: LoopRange, end: 'from' | 'to', frame: number): LoopRange {
  const at = Math.max(0, Math.floor(frame));
  if (end === 'from') return { ...loop, from: at, to: Math.max(loop.to, at) };
  return { ...loop, to: at, from: Math.min(loop.from, at) };
}
