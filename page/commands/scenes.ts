// The scenes' running order and their stored views.
import { castDraft, type Draft } from 'immer';
import { sceneDuration, scenePlacement } from '../model/scenes';
import type { CommandOf, Document, Span } from '../model/types';
import { noSymbol } from './errors';
import { settled } from './settled';

/** Lays each Scenes layer out end to end: every span as long as the scene it places. */
export function fitScenes(draft: Draft<Document>, doc: Document, _command: CommandOf<'fitScenes'>): void {
  doc.root.layers.forEach((layer, layerIndex) => {
    if (layer.kind !== 'scenes') return;
    let start = 0;
    let moved = false;
    const spans: Span[] = layer.spans.map((span, index) => {
      const placed = scenePlacement(doc, layer, index);
      const duration = placed ? sceneDuration(placed.instance, placed.symbol) : span.duration;
      const fitted = span.start === start && span.duration === duration ? span : { ...span, start, duration };
      if (fitted !== span) moved = true;
      start += duration;
      return fitted;
    });
    if (moved) draft.root.layers[layerIndex]!.spans = castDraft(settled(spans));
  });
}

export function setSceneView(draft: Draft<Document>, doc: Document, command: CommandOf<'setSceneView'>): void {
  const view = castDraft(command.view);
  if (command.symbolId === null || command.symbolId === undefined) {
    draft.view = view;
    return;
  }
  if (!Object.hasOwn(doc.library, command.symbolId)) throw noSymbol(command.symbolId);
  draft.library[command.symbolId]!.view = view;
}
