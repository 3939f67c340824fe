// The document engine as the main window uses it.
import { applyCommand, History } from '../commands';
import { documentLength, hasScenes, newSceneDocument, scopedDocument } from '../model';
import type { Engine } from './mainWindow';

export const engine: Engine = {
  createHistory: (doc) => new History(doc),
  applyCommand,
  newSceneDocument,
  scopedDocument,
  documentLength,
  hasScenes,
};
