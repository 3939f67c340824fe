// The host's answer to a guest's proposal, and a guest's intake of the host's commands: both
// check what a peer sent before anything of it is used, and neither lets an error escape, so
// every proposal is answered and every command is either taken in or named as not taken.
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

/** The document a peer's command of a sound shape leaves, or why it may not be used. */
function checkedResult(doc: Document, command: Command): { doc: Document } | { why: string } {
  try {
    const after = applyAndFit(doc, command);
    const damaged = changeFault(doc, after);
    return damaged ? { why: damaged } : { doc: after };
  } catch (error) {
    return { why: errorText(error) };
  }
}

/**
 * Applies a proposal of guest `from` that was made having heard up to `heard`, or says why not.
 * An applied proposal is numbered even when it changed nothing: the proposer waits for it.
 */
export function decideProposal(ledger: RetimeLedger, doc: Document, command: Command, from: PeerId, heard: number): Decision {
  const malformed = commandFault(command);
  if (malformed) return { applied: false, why: malformed };
  if (ledger.stale(command, from, heard)) return { applied: false, why: STALE_WHY };
  const result = checkedResult(doc, command);
  if ('why' in result) return { applied: false, why: result.why };
  return { applied: true, doc: result.doc, at: ledger.applied(command, from) };
}

/**
 * A guest's intake of a command the host applied: taken in once, or not at all with the reason.
 * Not taken means this guest can no longer hold the host's drawing: it is out of step.
 */
export type GuestVerdict = { readonly taken: true; readonly result: HearResult } | { readonly taken: false; readonly why: string };

export function hearChecked(mirror: SessionMirror, command: Command, at: number, own?: number): GuestVerdict {
  const malformed = commandFault(command);
  if (malformed) return { taken: false, why: malformed };
  try {
    // Another's command while own proposals wait is taken in on top of them when it can be.
    const onTop = own === undefined ? mirror.hearOnTop(command, at, changeFault) : null;
    if (onTop) return { taken: true, result: onTop };
    const result = checkedResult(mirror.confirmed, command);
    if ('why' in result) return { taken: false, why: result.why };
    return { taken: true, result: mirror.hear(command, at, own, result.doc) };
  } catch (error) {
    return { taken: false, why: errorText(error) };
  }
}
