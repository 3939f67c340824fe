// A guest's copy of the session's document: what the host has confirmed, plus the guest's own
// proposals that are not yet answered, so edits show at once and the view is put right when the
// host's order differs from the guest's.
//
// While own proposals wait, the host's commands are taken in on top of the last confirmed drawing
// kept whole (`base`) and the view is made again from it with the waiting proposals, all in one
// working copy: a long list of drawings is made and frozen once per command heard, not once for
// the host's drawing and again for the view. The confirmed drawing itself is made only when it
// is asked for: an own proposal that comes back in line leaves the view just as it is.
import { applyCommand, applyInTurn } from '../commands';
import { sameValue } from '../model/sameValue';
import type { Command, Document } from '../model/types';
import { applyAndFit } from './applyAndFit';
import { retimedLayers, touchedLayers } from './commandLayers';

export interface PendingProposal {
  readonly id: number;
  readonly command: Command;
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

/** What the guest would say of a change to the drawing it holds: a fault, or null when sound. */
export type ChangeJudge = (before: Document, after: Document) => string | null;

const FIT: Command = { type: 'fitScenes' };

/**
 * Host commands kept unapplied before another's command is taken in the plain way again: each
 * view made on top applies them all once more.
 */
const MOST_UNFOLDED = 8;

/** Steps that apply `commands` in turn as `applyAndFit` applies each. */
function fitted(commands: readonly Command[], into: Command[] = []): Command[] {
  for (const command of commands) into.push(command, FIT);
  return into;
}

export class SessionMirror {
  /** A drawing the host held; the confirmed one is it with `unfolded` applied. */
  private base: Document;
  /** Host commands taken in since `base`, in the host's order. */
  private unfolded: Command[] = [];
  /** How the host's commands taken in on top of the view are judged once they are applied alone. */
  private judge: ChangeJudge | null = null;
  /** What this guest sees and edits: the confirmed drawing with every pending proposal on top. */
  doc: Document;
  pending: PendingProposal[] = [];
  next = 1;
  private heardTo: number;

  constructor(doc: Document, at = 0) {
    this.base = doc;
    this.doc = doc;
    this.heardTo = at;
  }

  /** The host sequence of the last command taken in. */
  get heard(): number {
    return this.heardTo;
  }

  /**
   * The document as the host has it after the last command taken in. Throws when the host's
   * commands taken in on top of the view leave it with a fault that the view did not show (a
   * proposal made before them covered it): this guest can no longer hold the host's drawing.
   */
  get confirmed(): Document {
    if (this.unfolded.length > 0) {
      // These commands already applied in this order on this drawing when the view was made.
      const confirmed = applyInTurn(this.base, fitted(this.unfolded));
      const fault = this.judge?.(this.base, confirmed) ?? null;
      if (fault !== null) throw new Error(fault);
      this.base = confirmed;
      this.unfolded = [];
    }
    return this.base;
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
    this.pending.push({ id, command });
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
    this.base = confirmed;
    this.unfolded = [];
    const lost = own === undefined ? this.loseRetimed(command) : [];
    const dropped: number[] = [];
    return { shift: this.settle(own, lost.length > 0, dropped), lost, dropped };
  }

  /**
   * Takes in another's command while own proposals wait, when it and every waiting proposal
   * apply on top of each other and `judge` finds nothing wrong with the view it leaves: the view
   * is made again in one go. Null when that is not so, or when nothing waits (then the command
   * is taken in as any other); the mirror is then as it was.
   */
  hearOnTop(command: Command, at: number, judge: ChangeJudge): HearResult | null {
    if (this.pending.length === 0 || this.unfolded.length >= MOST_UNFOLDED) return null;
    const retimed = new Set(retimedLayers(command));
    if (this.pending.some((proposal) => touchedLayers(proposal.command).some((layer) => retimed.has(layer)))) return null;
    const steps = fitted(this.unfolded);
    fitted([command], steps);
    fitted(
      this.pending.map((proposal) => proposal.command),
      steps,
    );
    let view: Document;
    try {
      view = applyInTurn(this.base, steps);
    } catch {
      return null;
    }
    if (judge(this.doc, view) !== null) return null;
    this.heardTo = at;
    this.unfolded.push(command);
    this.judge = judge;
    this.doc = view;
    return { shift: 'all', lost: [], dropped: [] };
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
    if (this.pending.length === 0) {
      // The view was made from the confirmed drawing with this proposal on top: it is the host's now.
      this.base = this.doc;
      this.unfolded = [];
    } else {
      this.unfolded.push(first.command);
    }
    return { shift: 'none', lost: [], dropped: [] };
  }

  /** The host refused an own proposal. */
  refused(id: number): HearResult {
    const index = this.pending.findIndex((proposal) => proposal.id === id);
    if (index < 0) return { shift: 'none', lost: [], dropped: [] };
    void this.confirmed; // made before anything changes: it may find this guest out of step
    this.pending.splice(index, 1);
    return { shift: 'all', lost: [id], dropped: this.replay() };
  }

  /** A new drawing from the host: pending proposals go with the old one. */
  reset(doc: Document, at: number): void {
    this.base = doc;
    this.unfolded = [];
    this.doc = doc;
    this.pending = [];
    this.heardTo = at;
  }

  /** Applies a change that stays on this side (a stored view) to both documents. */
  keep(command: Command): void {
    this.base = applyCommand(this.confirmed, command);
    this.doc = this.pending.length > 0 ? applyCommand(this.doc, command) : this.base;
  }

  /** Own proposals on layers that `command` re-times, taken out of `pending`: they are lost. */
  private loseRetimed(command: Command): number[] {
    const retimed = new Set(retimedLayers(command));
    if (retimed.size === 0) return [];
    const lost: number[] = [];
    this.pending = this.pending.filter((proposal) => {
      const hit = touchedLayers(proposal.command).some((layer) => retimed.has(layer));
      if (hit) lost.push(proposal.id);
      return !hit;
    });
    return lost;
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
      this.doc = this.base;
      if (own !== undefined) return 'all';
      return shown === this.base ? 'none' : 'one';
    }
    dropped.push(...this.replay());
    return 'all';
  }

  /** Rebuilds the view from the confirmed drawing; answers the proposals that no longer apply, now gone. */
  private replay(): number[] {
    const confirmed = this.confirmed;
    try {
      this.doc = applyInTurn(confirmed, fitted(this.pending.map((proposal) => proposal.command)));
      return [];
    } catch {
      // Some proposal no longer applies: each is tried on its own, and those that fail go.
    }
    let doc = confirmed;
    const dropped: number[] = [];
    this.pending = this.pending.filter((proposal) => {
      try {
        doc = applyAndFit(doc, proposal.command);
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
