// One proposal's whole road between two pages, as the controllers take it: the guest's body
// text is decoded and checked by the host, which decides; what it applies travels back as the
// host's `command` message and is taken in by a guest mirror on the same drawing.
import { toWire } from '../../bridge/wire';
import type { Document } from '../../model/types';
import { decodeBody } from '../client';
import { decideProposal, hearChecked, type Decision, type GuestVerdict } from '../hostDecision';
import { RetimeLedger } from '../retimeLedger';
import { SessionMirror } from '../sessionMirror';

export interface PeerTrip {
  /** Null when the host dropped the body as not one of ours. */
  readonly decision: Decision | null;
  /** What a guest made of the host's `command` message; null when there was none. */
  readonly guest: GuestVerdict | null;
  readonly guestDoc: Document;
}

/** Sends `body` (the text of a `propose` message) to a host holding `doc`. */
export function peerTrip(doc: Document, body: string): PeerTrip {
  const mirror = new SessionMirror(doc, 0);
  const message = decodeBody(body);
  if (message?.kind !== 'propose') return { decision: null, guest: null, guestDoc: mirror.doc };
  const decision = decideProposal(new RetimeLedger(), doc, message.command, 1, message.heard);
  if (!decision.applied) return { decision, guest: null, guestDoc: mirror.doc };
  const echo = decodeBody(JSON.stringify(toWire({ kind: 'command', by: 1, id: message.id, command: message.command, at: decision.at })));
  if (echo?.kind !== 'command') throw new Error('the host sent a command its guests drop');
  const guest = hearChecked(mirror, echo.command, echo.at);
  return { decision, guest, guestDoc: mirror.confirmed };
}

/** The body of a proposal of `command`, given as the value a peer would encode. */
export function proposalBody(command: unknown): string {
  return JSON.stringify(toWire({ kind: 'propose', id: 1, command, heard: 0 }));
}
