// How every command of a session is applied, on the host and on each guest alike: the scenes'
// running order is laid out again after each one, so every side ends with equal documents.
import { applyCommand } from '../commands';
import type { Command, Document } from '../model/types';

const FIT: Command = { type: 'fitScenes' };

export function applyAndFit(doc: Document, command: Command): Document {
  return applyCommand(applyCommand(doc, command), FIT);
}
