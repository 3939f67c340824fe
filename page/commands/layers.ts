// Adding layers and setting their name, visibility and lock.
import { newLayer, tagForIndex } from '../model/document';
import type { CommandOf, Layer } from '../model/types';
import { badNewLayerKind, layerExists, noSymbol, unnamedLayer } from './errors';
import { requireLayer } from './locate';
import type { Working } from './working';

const NEW_LAYER_KINDS = new Set<Layer['kind']>(['line', 'audio']);

export function addLayer(work: Working, command: CommandOf<'addLayer'>): void {
  const doc = work.doc;
  const { id, name, kind } = command.layer ?? ({} as never);
  if (typeof id !== 'string' || id === '') throw new Error('A layer needs an id');
  if (work.findLayer(id)) throw layerExists(id);
  if (!NEW_LAYER_KINDS.has(kind)) throw badNewLayerKind(kind);
  if (typeof name !== 'string' || name.trim() === '') throw unnamedLayer();
  const symbolId = command.symbolId ?? null;
  if (symbolId !== null && !Object.hasOwn(doc.library, symbolId)) throw noSymbol(symbolId);
  const count = (symbolId === null ? doc.root : doc.library[symbolId]!.timeline).layers.length;
  const at = typeof command.index === 'number' && Number.isFinite(command.index) ? Math.min(count, Math.max(0, Math.floor(command.index))) : 0;
  work.insertLayer(symbolId, at, newLayer(id, name.trim(), kind, tagForIndex(count)));
}

export function renameLayer(work: Working, command: CommandOf<'renameLayer'>): void {
  const place = requireLayer(work, command.layerId);
  if (typeof command.name !== 'string' || command.name.trim() === '') throw unnamedLayer();
  const name = command.name.trim();
  if (place.layer.name !== name) work.layer(place).name = name;
}

export function setLayerVisible(work: Working, command: CommandOf<'setLayerVisible'>): void {
  const place = requireLayer(work, command.layerId);
  const visible = command.visible === true;
  if (place.layer.visible !== visible) work.layer(place).visible = visible;
}

export function setLayerLocked(work: Working, command: CommandOf<'setLayerLocked'>): void {
  const place = requireLayer(work, command.layerId);
  const locked = command.locked === true;
  if (place.layer.locked !== locked) work.layer(place).locked = locked;
}
