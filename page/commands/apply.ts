// The one function every change to a document passes through. A command either yields a new
// document sharing all it did not touch (the same document when nothing changed), or throws a
// sentence for the user and leaves the document as it was. No clock and no chance inside: equal
// documents and commands give equal documents on every peer.
import { produce, type Draft } from 'immer';
import type { Command, CommandType, Document } from '../model/types';
import { addElement, replaceElements } from './elements';
import { unknownCommand } from './errors';
import { clearKeyframe, insertBlankKeyframe, insertFrame, insertKeyframe, removeFrame } from './frames';
import { addLayer, renameLayer, setLayerLocked, setLayerVisible } from './layers';
import { lipSync } from './lipSync';
import { restore } from './restore';
import { fitScenes, setSceneView } from './scenes';
import { addSound, setSound } from './sounds';

type Handler = (draft: Draft<Document>, doc: Document, command: never) => void;

const HANDLERS: Partial<Record<CommandType, Handler>> = {
  addSound,
  setSound,
  fitScenes,
  setSceneView,
  restore,
  addElement,
  replaceElements,
  insertFrame,
  removeFrame,
  insertKeyframe,
  insertBlankKeyframe,
  clearKeyframe,
  addLayer,
  renameLayer,
  setLayerVisible,
  setLayerLocked,
  lipSync,
};

export function applyCommand(doc: Document, command: Command): Document {
  if (command === null || typeof command !== 'object') throw unknownCommand(command);
  if (command.type === 'batch') {
    if (!Array.isArray(command.commands)) throw new Error('A batch needs a list of commands');
    // Each step yields a new immutable document, so a failing step simply drops the work so far.
    return command.commands.reduce<Document>((working, step) => applyCommand(working, step), doc);
  }
  const handler = Object.hasOwn(HANDLERS, command.type) ? HANDLERS[command.type] : undefined;
  if (!handler) throw unknownCommand(command.type);
  return produce(doc, (draft) => {
    handler(draft, doc, command as never);
  });
}
