// The host's answer to a guest's proposal, and a guest's intake of the host's commands: both
// check what a peer sent before anything of it is used.
import { errorText } from '../bridge/errorText';
import type { Command, Document } from '../model/types';
import { applyAndFit } from './applyAndFit';
import { changeFault } from './documentCheck';
import { commandFault } from './messageChecks';
import type { RetimeLedger } from './retimeLedger';
import type { HearResult, SessionMirror } from './sessionMirror';
import type { PeerId } from './types';

export const STALE_WHY = 'someone else moved the frames on that layer at the same moment';

export type Decision = { readonly applied: true; readonly doc: Document; readonly at: number } | { readonly applied: false; readonly why: string };

/**
 * Applies a proposal of guest `from` that was made having heard up to `heard`, or says why not.
 * An applied proposal is numbered even when it changed nothing: the proposer waits for it.
 */
export function decideProposal(ledger: RetimeLedger, doc: Document, command: Command, from: PeerId, heard: number): Decision {
  const malformed = commandFault(command);
  if (malformed) return { applied: false, why: malformed };
  if (ledger.stale(command, from, heard)) return { applied: false, why: STALE_WHY };
  let after: Document;
  try {
    after = applyAndFit(doc, command);
  } catch (error) {
    return { applied: false, why: errorText(error) };
  }
  const damaged = changeFault(doc, after);
  if (damaged) return { applied: false, why: damaged };
  return { applied: true, doc: after, at: ledger.applied(command, from) };
}

/**
 * Takes in a command of the host's with the mirror, or answers null and changes nothing when the
 * command is malformed, does not apply, or would leave a drawing that could not be opened again.
 */
export function hearChecked(mirror: SessionMirror, command: Command, at: number, own?: number): HearResult | null {
  if (commandFault(command)) return null;
  let after: Document;
  try {
    after = applyAndFit(mirror.confirmed, command);
  } catch {
    return null;
  }
  if (changeFault(mirror.confirmed, after)) return null;
  return mirror.hear(command, at, own);
}
