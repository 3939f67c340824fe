// The main window's line to the playback window. Everything is sent only once the playback
// window has announced itself (`kivo:ready`): before that it could not listen yet, and it asks
// for the whole state when it is ready.
import { emitTo } from '../bridge/events';
import { toWire } from '../bridge/wire';
import { createWindow, getWindow } from '../bridge/windows';
import type { LoopRange } from '../workspace/workspace';
import type { Command, Document, Id } from '../model/types';

export const PLAYER_LABEL = 'player';
export const PLAYER_URL = 'index.html?player';

// Main window → playback window.
export const SNAPSHOT_EVENT = 'kivo:snapshot';
export const COMMAND_EVENT = 'kivo:command';
export const PLAYING_EVENT = 'kivo:playing';
export const LOOP_EVENT = 'kivo:loop';
export const CLIP_EVENT = 'kivo:clip';
export const SCOPE_EVENT = 'kivo:scope';
// Playback window → main window.
export const READY_EVENT = 'kivo:ready';
export const PLAYER_PLAYING_EVENT = 'kivo:player-playing';

export interface SnapshotPayload {
  doc: unknown;
}
export interface PlayingPayload {
  playing: boolean;
  // The frame shown, or the frame playing starts from.
  frame: number;
}
export interface ScopePayload {
  symbolId: Id | null;
}
export interface ClipPayload {
  clip: boolean;
}
export interface PlayerPlayingPayload {
  playing: boolean;
}

export type Send = (event: string, payload: unknown) => Promise<void>;

export class PlayerLink {
  private connected = false;

  constructor(private readonly send: Send = (event, payload) => emitTo(PLAYER_LABEL, event, payload)) {}

  isConnected(): boolean {
    return this.connected;
  }

  setConnected(connected: boolean): void {
    this.connected = connected;
  }

  private post(event: string, payload: unknown): void {
    if (!this.connected) return;
    void this.send(event, payload).catch(() => undefined);
  }

  snapshot(doc: Document): void {
    if (this.connected) this.post(SNAPSHOT_EVENT, { doc: toWire(doc) } satisfies SnapshotPayload);
  }

  command(command: Command): void {
    if (this.connected) this.post(COMMAND_EVENT, toWire(command));
  }

  playing(playing: boolean, frame: number): void {
    this.post(PLAYING_EVENT, { playing, frame } satisfies PlayingPayload);
  }

  loop(loop: LoopRange): void {
    this.post(LOOP_EVENT, { ...loop });
  }

  scope(symbolId: Id | null): void {
    this.post(SCOPE_EVENT, { symbolId } satisfies ScopePayload);
  }

  clip(clip: boolean): void {
    this.post(CLIP_EVENT, { clip } satisfies ClipPayload);
  }
}

// Shows the playback window, opening it when it is not there.
export async function openPlayerWindow(): Promise<void> {
  const existing = await getWindow(PLAYER_LABEL);
  if (existing) {
    await existing.setFocus();
    return;
  }
  await createWindow(PLAYER_LABEL, { url: PLAYER_URL, title: 'Kivo Player', width: 960, height: 600 });
}
