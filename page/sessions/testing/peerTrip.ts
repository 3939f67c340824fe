// Proposals on their whole road between two pages, as the controllers take them: the guest's
// body text is decoded and checked by the host, which decides; what it applies travels back as
// the host's `command` message and is taken in by a guest mirror that follows the host.
import { toWire } from '../../bridge/wire';
import type { Document } from '../../model/types';
import { decodeBody } from '../client';
import { decideProposal, hearChecked, type Decision, type GuestVerdict } from '../hostDecision';
import { RetimeLedger } from '../retimeLedger';
import { SessionMirror } from '../sessionMirror';

export interface PeerTrip {
  /** Null when the host dropped the body as not one of ours. */
  readonly decision: Decision | null;
  /** What the guest made of the host's `command` message; null when there was none. */
  readonly guest: GuestVerdict | null;
  readonly guestDoc: Document;
}

/** A host and one guest that has taken in everything the host applied. */
export class PeerPair {
  private readonly ledger = new RetimeLedger();
  readonly mirror: SessionMirror;

  constructor(public host: Document) {
    this.mirror = new SessionMirror(host, 0);
  }

  /** Sends `body` (the text of a `propose` message) to the host. */
  propose(body: string): PeerTrip {
    const message = decodeBody(body);
    if (message?.kind !== 'propose') return { decision: null, guest: null, guestDoc: this.mirror.confirmed };
    const decision = decideProposal(this.ledger, this.host, message.command, 1, this.ledger.now);
    if (!decision.applied) return { decision, guest: null, guestDoc: this.mirror.confirmed };
    this.host = decision.doc;
    const echo = decodeBody(JSON.stringify(toWire({ kind: 'command', by: 2, command: message.command, at: decision.at })));
    if (echo?.kind !== 'command') throw new Error('the host sent a command its guests drop');
    const guest = hearChecked(this.mirror, echo.command, echo.at);
    return { decision, guest, guestDoc: this.mirror.confirmed };
  }
}

export function peerTrip(doc: Document, body: string): PeerTrip {
  return new PeerPair(doc).propose(body);
}
