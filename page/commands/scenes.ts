// The scenes' running order and their stored views.
import { sceneDuration, scenePlacement } from '../model/scenes';
import type { CommandOf } from '../model/types';
import { noSymbol } from './errors';
import type { Working } from './working';

/** Lays each Scenes layer out end to end: every span as long as the scene it places. */
export function fitScenes(work: Working, _command: CommandOf<'fitScenes'>): void {
  const doc = work.doc;
  doc.root.layers.forEach((layer, layerIndex) => {
    if (layer.kind !== 'scenes') return;
    let start = 0;
    layer.spans.forEach((span, index) => {
      const placed = scenePlacement(doc, layer, index);
      const duration = placed ? sceneDuration(placed.instance, placed.symbol) : span.duration;
      if (span.start !== start || span.duration !== duration) work.spans({ symbolId: null, index: layerIndex })[index] = { ...span, start, duration };
      start += duration;
    });
  });
}

export function setSceneView(work: Working, command: CommandOf<'setSceneView'>): void {
  if (command.symbolId === null || command.symbolId === undefined) {
    work.document().view = command.view;
    return;
  }
  if (!Object.hasOwn(work.doc.library, command.symbolId)) throw noSymbol(command.symbolId);
  work.symbol(command.symbolId).view = command.view;
}
