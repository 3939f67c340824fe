// What the playback window holds, and how each message of the main window changes it.
import { fromWire } from '../bridge/wire';
import type { LoopRange } from '../workspace/workspace';
import { applyCommand } from '../commands';
import type { Command, Document, Id } from '../model/types';
import {
  CLIP_EVENT,
  type ClipPayload,
  COMMAND_EVENT,
  LOOP_EVENT,
  PLAYING_EVENT,
  type PlayingPayload,
  SCOPE_EVENT,
  type ScopePayload,
  SNAPSHOT_EVENT,
  type SnapshotPayload,
} from './playerLink';

export interface PlayerState {
  doc: Document | null;
  symbolId: Id | null;
  loop: LoopRange;
  clip: boolean;
  playing: boolean;
  // The frame shown while stopped, and the one playing counts from.
  frame: number;
}

export const initialPlayerState: PlayerState = {
  doc: null,
  symbolId: null,
  loop: { on: false, from: 0, to: 0 },
  clip: true,
  playing: false,
  frame: 0,
};

const count = (n: unknown) => (typeof n === 'number' && Number.isFinite(n) ? Math.max(0, Math.floor(n)) : 0);

// The state after one message; a message that cannot be used leaves the state as it was.
export function receive(state: PlayerState, event: string, payload: unknown): PlayerState {
  const p = (payload ?? {}) as Record<string, unknown>;
  switch (event) {
    case SNAPSHOT_EVENT: {
      const doc = fromWire((p as unknown as SnapshotPayload).doc) as Document | null;
      return doc && typeof doc === 'object' ? { ...state, doc } : state;
    }
    case COMMAND_EVENT: {
      if (!state.doc) return state;
      try {
        return { ...state, doc: applyCommand(state.doc, fromWire(payload) as Command) };
      } catch {
        // The main window applied it to its own document; a refusal here changes nothing.
        return state;
      }
    }
    case PLAYING_EVENT: {
      const { playing, frame } = p as unknown as PlayingPayload;
      return { ...state, playing: playing === true, frame: count(frame) };
    }
    case LOOP_EVENT:
      return { ...state, loop: { on: p.on === true, from: count(p.from), to: count(p.to) } };
    case CLIP_EVENT:
      return { ...state, clip: (p as unknown as ClipPayload).clip !== false };
    case SCOPE_EVENT: {
      const { symbolId } = p as unknown as ScopePayload;
      return { ...state, symbolId: typeof symbolId === 'string' ? symbolId : null };
    }
    default:
      return state;
  }
}

export const PLAYER_EVENTS = [SNAPSHOT_EVENT, COMMAND_EVENT, PLAYING_EVENT, LOOP_EVENT, CLIP_EVENT, SCOPE_EVENT] as const;
