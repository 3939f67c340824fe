// The one function every change to a document passes through. A command either yields a new
// document sharing all it did not touch (the same document when nothing changed), or throws a
// sentence for the user and leaves the document as it was. No clock and no chance inside: equal
// documents and commands give equal documents on every peer.
import type { Command, Document } from '../model/types';
import { ShapeReader } from './commandShapes';
import { commandKind, readShape } from './commandTable';
import { Working } from './working';

export function applyCommand(doc: Document, command: Command): Document {
  readShape(command, new ShapeReader());
  // A batch's steps all edit one working copy, each seeing what the steps before it made; a
  // failing step throws, and the copy with all the work so far is dropped.
  const work = new Working(doc);
  applyTo(work, command);
  return work.result();
}

/**
 * Applies commands one after another as `applyCommand` would, each on what the ones before it
 * left, in one working copy: a long list that several of them change is made, and frozen, once.
 * Throws as the first command that fails would; nothing of the others is kept then.
 */
export function applyInTurn(doc: Document, commands: readonly Command[]): Document {
  const work = new Working(doc);
  for (const command of commands) {
    readShape(command, new ShapeReader());
    applyTo(work, command);
  }
  return work.result();
}

/** Applies a command whose shape has been read. */
function applyTo(work: Working, command: Command): void {
  if (command.type === 'batch') {
    for (const step of command.commands) applyTo(work, step);
    return;
  }
  commandKind(command.type)!.apply!(work, command as never);
}
