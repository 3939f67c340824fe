// The one function every change to a document passes through. A command either yields a new
// document sharing all it did not touch (the same document when nothing changed), or throws a
// sentence for the user and leaves the document as it was. No clock and no chance inside: equal
// documents and commands give equal documents on every peer.
import { produce } from 'immer';
import type { Command, Document } from '../model/types';
import { ShapeReader } from './commandShapes';
import { commandKind, readShape } from './commandTable';

export function applyCommand(doc: Document, command: Command): Document {
  readShape(command, new ShapeReader());
  return applyRead(doc, command);
}

/** Applies a command whose shape has been read. */
function applyRead(doc: Document, command: Command): Document {
  if (command.type === 'batch') {
    // Each step yields a new immutable document, so a failing step simply drops the work so far.
    return command.commands.reduce<Document>(applyRead, doc);
  }
  const handler = commandKind(command.type)!.apply!;
  return produce(doc, (draft) => {
    handler(draft, doc, command as never);
  });
}
