// The host's record of who last changed the frame timing of each layer, and when. A proposal
// made before someone else re-timed a layer it touches may name frames that now hold other
// drawings, so the host refuses it; content changes by others never make a proposal stale.
import type { Command, Id } from '../model/types';
import { retimedLayers, touchedLayers } from './commandLayers';
import type { PeerId } from './types';

export class RetimeLedger {
  /** The host sequence of the last command applied; 0 before any. */
  private at = 0;
  /** Layer → participant → the sequence of that participant's latest re-timing of it. */
  private readonly moved = new Map<Id, Map<PeerId, number>>();

  get now(): number {
    return this.at;
  }

  /** Whether someone other than `who` re-timed a layer the command touches after `since`. */
  stale(command: Command, who: PeerId, since: number): boolean {
    return touchedLayers(command).some((layer) => {
      const byWho = this.moved.get(layer);
      if (!byWho) return false;
      for (const [peer, at] of byWho) if (peer !== who && at > since) return true;
      return false;
    });
  }

  /** Numbers an applied command and notes the layers it re-timed; answers its sequence. */
  applied(command: Command, who: PeerId): number {
    this.at += 1;
    for (const layer of retimedLayers(command)) {
      let byWho = this.moved.get(layer);
      if (!byWho) this.moved.set(layer, (byWho = new Map()));
      byWho.set(who, this.at);
    }
    return this.at;
  }
}
