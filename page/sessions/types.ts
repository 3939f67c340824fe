// The records of a shared session as the page sees them.
import type { Command, Document, Id } from '../model/types';

/** 0 is the host; guests count from 1 in the order the host welcomed them. */
export type PeerId = number;

/** What hosting answers: where others can reach this session. */
export interface HostingInfo {
  readonly port: number;
  /** 16 characters. */
  readonly key: string;
  /** The address on the local network, or null. */
  readonly lan: string | null;
  /** The router's public address when a port mapping was made, or null. */
  readonly public: string | null;
  /** Why the session cannot be reached from the internet, or null. */
  readonly router: string | null;
}

export interface Person {
  readonly peer: PeerId;
  readonly name: string;
  /** # and six hexadecimal digits, no alpha. */
  readonly colour: string;
}

/** Where a participant is working. */
export interface Presence {
  /** The pointer in document units. */
  readonly x: number;
  readonly y: number;
  /** Whether the pointer is over the Stage. */
  readonly on: boolean;
  readonly frame: number;
  /** The symbol being edited, or null on the master. */
  readonly scope: Id | null;
}

export const NO_PRESENCE: Presence = { x: 0, y: 0, on: false, frame: 0, scope: null };

export type SessionMessage =
  | { readonly kind: 'hello'; readonly name: string }
  | { readonly kind: 'people'; readonly here: readonly Person[] }
  | { readonly kind: 'drawing'; readonly doc: Document; readonly at: number }
  | { readonly kind: 'presence'; readonly by?: PeerId; readonly at: Presence }
  | { readonly kind: 'propose'; readonly id: number; readonly command: Command; readonly heard: number }
  | { readonly kind: 'command'; readonly by: PeerId; readonly id?: number; readonly command: Command; readonly at: number }
  | { readonly kind: 'refused'; readonly id: number; readonly why: string }
  /** Never sent: a `drawing` from the host that would not open as a file, and why. */
  | { readonly kind: 'badDrawing'; readonly why: string };

export type SessionKind = SessionMessage['kind'];
export type MessageOf<K extends SessionKind> = Extract<SessionMessage, { kind: K }>;

/** A peer's pointer as the Stage shows it. */
export interface PeerCursor {
  readonly peer: PeerId;
  readonly name: string;
  readonly colour: string;
  readonly x: number;
  readonly y: number;
}

export interface SessionState {
  readonly role: 'host' | 'guest';
  /** This program's number: 0 for the host. */
  readonly me: PeerId;
  readonly hosting?: HostingInfo;
}

/** Where the others are: marks for the timeline and a place text per person. */
export interface PeerPlaces {
  readonly frames: readonly { readonly frame: number; readonly colour: string }[];
  readonly where: ReadonlyMap<PeerId, string>;
}
