// Adding layers and setting their name, visibility and lock.
import { castDraft, type Draft } from 'immer';
import { emptySpan, findLayer, newLayer, tagForIndex } from '../model/document';
import type { CommandOf, Document, Layer } from '../model/types';
import { badNewLayerKind, layerExists, noSymbol, unnamedLayer } from './errors';
import { draftLayer, draftTimeline, requireLayer } from './locate';
import { settled } from './settled';

const NEW_LAYER_KINDS = new Set<Layer['kind']>(['line', 'audio']);

export function addLayer(draft: Draft<Document>, doc: Document, command: CommandOf<'addLayer'>): void {
  const { id, name, kind } = command.layer ?? ({} as never);
  if (typeof id !== 'string' || id === '') throw new Error('A layer needs an id');
  if (findLayer(doc, id)) throw layerExists(id);
  if (!NEW_LAYER_KINDS.has(kind)) throw badNewLayerKind(kind);
  if (typeof name !== 'string' || name.trim() === '') throw unnamedLayer();
  const symbolId = command.symbolId ?? null;
  if (symbolId !== null && !Object.hasOwn(doc.library, symbolId)) throw noSymbol(symbolId);
  // Rebuilt from the document: splicing the draft's list would draft every layer in it.
  const layers = (symbolId === null ? doc.root : doc.library[symbolId]!.timeline).layers;
  const count = layers.length;
  const at = typeof command.index === 'number' && Number.isFinite(command.index) ? Math.min(count, Math.max(0, Math.floor(command.index))) : 0;
  const added = newLayer(id, name.trim(), kind, tagForIndex(count), [emptySpan(0, 1)]);
  const list = [...layers];
  list.splice(at, 0, added);
  draftTimeline(draft, symbolId).layers = castDraft(settled(list, [added]));
}

export function renameLayer(draft: Draft<Document>, doc: Document, command: CommandOf<'renameLayer'>): void {
  const place = requireLayer(doc, command.layerId);
  if (typeof command.name !== 'string' || command.name.trim() === '') throw unnamedLayer();
  draftLayer(draft, place).name = command.name.trim();
}

export function setLayerVisible(draft: Draft<Document>, doc: Document, command: CommandOf<'setLayerVisible'>): void {
  const place = requireLayer(doc, command.layerId);
  draftLayer(draft, place).visible = command.visible === true;
}

export function setLayerLocked(draft: Draft<Document>, doc: Document, command: CommandOf<'setLayerLocked'>): void {
  const place = requireLayer(doc, command.layerId);
  draftLayer(draft, place).locked = command.locked === true;
}
