// The page's client of the native session half: four commands and four events.
import { listen, type UnlistenFn } from '../bridge/events';
import { invoke } from '../bridge/invoke';
import { fromWire, toWire } from '../bridge/wire';
import { NOT_A_JOIN_CODE, parseJoinCode } from './joinCode';
import { MESSAGE_LIMIT, readMessage } from './messageChecks';
import type { HostingInfo, PeerId, SessionMessage } from './types';

export function hostSession(): Promise<HostingInfo> {
  return invoke<HostingInfo>('kivos_host');
}

/** Joins with a code; answers this program's number in the session. */
export async function joinSession(code: string): Promise<PeerId> {
  const parsed = parseJoinCode(code);
  if (!parsed) throw new Error(NOT_A_JOIN_CODE);
  return invoke<PeerId>('kivos_join', { address: parsed.address, key: parsed.key });
}

/** Sends to one peer, or to every peer when none is given. */
export async function sendToSession(message: SessionMessage, to?: PeerId): Promise<void> {
  await invoke('kivos_send', { to: to ?? null, body: JSON.stringify(toWire(message)) });
}

export async function leaveSession(): Promise<void> {
  await invoke('kivos_leave');
}

export interface SessionHandlers {
  message(from: PeerId, message: SessionMessage): void;
  joined(peer: PeerId): void;
  left(peer: PeerId): void;
  closed(reason: string): void;
}

/** A message body as a checked message, or null: bodies that are not ours are dropped without a word. */
export function decodeBody(body: unknown): SessionMessage | null {
  if (typeof body !== 'string' || body.length > MESSAGE_LIMIT) return null;
  try {
    return readMessage(fromWire(JSON.parse(body)));
  } catch {
    return null;
  }
}

const isPeer = (value: unknown): value is PeerId => typeof value === 'number' && Number.isSafeInteger(value) && value >= 0;

function field(payload: unknown, name: string): unknown {
  return typeof payload === 'object' && payload !== null ? (payload as Record<string, unknown>)[name] : undefined;
}

/** Subscribes to the session's events; the answer removes all four subscriptions. */
export async function listenToSession(handlers: SessionHandlers): Promise<UnlistenFn> {
  const offs = await Promise.all([
    listen('kivos:message', ({ payload }) => {
      const from = field(payload, 'from');
      const message = decodeBody(field(payload, 'body'));
      if (isPeer(from) && message) handlers.message(from, message);
    }),
    listen('kivos:joined', ({ payload }) => {
      const peer = field(payload, 'peer');
      if (isPeer(peer)) handlers.joined(peer);
    }),
    listen('kivos:left', ({ payload }) => {
      const peer = field(payload, 'peer');
      if (isPeer(peer)) handlers.left(peer);
    }),
    listen('kivos:closed', ({ payload }) => {
      const reason = field(payload, 'reason');
      handlers.closed(typeof reason === 'string' ? reason : 'the connection ended');
    }),
  ]);
  return () => offs.forEach((off) => off());
}
