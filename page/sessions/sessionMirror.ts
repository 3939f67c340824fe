// A guest's copy of the session's document: what the host has confirmed, plus the guest's own
// proposals that are not yet answered, so edits show at once and the view is put right when the
// host's order differs from the guest's.
import { applyCommand } from '../commands';
import { sameValue } from '../model/sameValue';
import type { Command, Document } from '../model/types';
import { applyAndFit } from './applyAndFit';
import { retimedLayers, touchedLayers } from './commandLayers';

export interface PendingProposal {
  readonly id: number;
  readonly command: Command;
  /** `confirmed` with this proposal and every one before it applied. */
  after: Document;
}

/**
 * "none": the document shown has not changed; "one": it changed by exactly the command just
 * taken in; "all": it was rebuilt. `lost`: own proposals that will never be applied, for the
 * user to hear of. `dropped`: own proposals the rebuilt view could no longer apply; the host
 * will refuse them or, rarely, still apply them.
 */
export interface HearResult {
  readonly shift: 'none' | 'one' | 'all';
  readonly lost: number[];
  readonly dropped: number[];
}

export class SessionMirror {
  /** The document as the host has it after the last command taken in. */
  confirmed: Document;
  /** What this guest sees and edits: `confirmed` with every pending proposal on top. */
  doc: Document;
  pending: PendingProposal[] = [];
  next = 1;
  private heardTo: number;

  constructor(doc: Document, at = 0) {
    this.confirmed = doc;
    this.doc = doc;
    this.heardTo = at;
  }

  /** The host sequence of the last command taken in. */
  get heard(): number {
    return this.heardTo;
  }

  /** Applies an own edit to the view; its proposal number, or null when it does not apply or changes nothing. */
  propose(command: Command): number | null {
    let after: Document;
    try {
      after = applyAndFit(this.doc, command);
    } catch {
      return null;
    }
    if (after === this.doc) return null;
    const id = this.next++;
    this.pending.push({ id, command, after });
    this.doc = after;
    return id;
  }

  /**
   * Takes in a command the host applied as sequence `at`; `own` is this guest's proposal number
   * when the command is its own. Throws, leaving the mirror as it was, when the command does not
   * apply to the confirmed document (a host that sent something it did not apply itself).
   * `confirmed` is the command's result when the caller has already worked it out.
   */
  hear(command: Command, at: number, own?: number, confirmed = applyAndFit(this.confirmed, command)): HearResult {
    this.heardTo = at;
    this.confirmed = confirmed;
    const lost: number[] = [];
    if (own === undefined) {
      const retimed = new Set(retimedLayers(command));
      if (retimed.size > 0) {
        this.pending = this.pending.filter((proposal) => {
          const hit = touchedLayers(proposal.command).some((layer) => retimed.has(layer));
          if (hit) lost.push(proposal.id);
          return !hit;
        });
      }
    }
    const dropped: number[] = [];
    return { shift: this.settle(own, lost.length > 0, dropped), lost, dropped };
  }

  /**
   * Takes in the host's command when it is this guest's first pending proposal, come back as it
   * was proposed: the view already holds its result, so it is neither applied nor judged again.
   * Null when the command is anything else; it is then taken in as any other.
   */
  hearOwnFirst(command: Command, at: number, own: number): HearResult | null {
    const first = this.pending[0];
    if (first?.id !== own || !sameValue(first.command, command)) return null;
    this.pending.shift();
    this.heardTo = at;
    this.confirmed = first.after;
    return { shift: 'none', lost: [], dropped: [] };
  }

  /** The host refused an own proposal. */
  refused(id: number): HearResult {
    const index = this.pending.findIndex((proposal) => proposal.id === id);
    if (index < 0) return { shift: 'none', lost: [], dropped: [] };
    this.pending.splice(index, 1);
    return { shift: 'all', lost: [id], dropped: this.replay() };
  }

  /** A new drawing from the host: pending proposals go with the old one. */
  reset(doc: Document, at: number): void {
    this.confirmed = doc;
    this.doc = doc;
    this.pending = [];
    this.heardTo = at;
  }

  /** Applies a change that stays on this side (a stored view) to both documents. */
  keep(command: Command): void {
    this.confirmed = applyCommand(this.confirmed, command);
    for (const proposal of this.pending) proposal.after = applyCommand(proposal.after, command);
    this.doc = this.pending.at(-1)?.after ?? this.confirmed;
  }

  private settle(own: number | undefined, someLost: boolean, dropped: number[]): HearResult['shift'] {
    if (own !== undefined && this.pending[0]?.id === own) {
      // The own proposal came back in order: the view already shows it.
      this.pending.shift();
      return 'none';
    }
    if (someLost) {
      dropped.push(...this.replay());
      return 'all';
    }
    if (own !== undefined) this.pending = this.pending.filter((proposal) => proposal.id !== own);
    if (this.pending.length === 0) {
      const shown = this.doc;
      this.doc = this.confirmed;
      if (own !== undefined) return 'all';
      return shown === this.confirmed ? 'none' : 'one';
    }
    dropped.push(...this.replay());
    return 'all';
  }

  /** Rebuilds the view from `confirmed`; answers the proposals that no longer apply, now gone. */
  private replay(): number[] {
    let doc = this.confirmed;
    const dropped: number[] = [];
    this.pending = this.pending.filter((proposal) => {
      try {
        doc = applyAndFit(doc, proposal.command);
        proposal.after = doc;
        return true;
      } catch {
        dropped.push(proposal.id);
        return false;
      }
    });
    this.doc = doc;
    return dropped;
  }
}
