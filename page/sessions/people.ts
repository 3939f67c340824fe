// The people of a session: their colours and this user's name in sessions.
import type { Person } from './types';

export const PEER_COLOURS = ['#2f9e44', '#1c7ed6', '#f08c00', '#ae3ec9', '#0c8599', '#e8590c', '#5c940d', '#6741d9'] as const;

export const NAME_KEY = 'kivo.kivos.name';
/** The name field's limit, in characters as typed. */
export const NAME_LIMIT = 24;

/**
 * A name as it travels and as the host keeps it: trimmed, and cut to what the name field lets
 * anyone type (its limit counts UTF-16 units, as the field does), never halving a character.
 */
export function sessionName(text: string): string {
  let name = text.trim();
  if (name.length <= NAME_LIMIT) return name;
  const last = name.charCodeAt(NAME_LIMIT - 1);
  name = name.slice(0, last >= 0xd800 && last <= 0xdbff ? NAME_LIMIT - 1 : NAME_LIMIT);
  return name.trimEnd();
}

/** The colour the fewest of these people wear; the earliest of those on a tie. */
export function pickPeerColour(people: readonly Person[]): string {
  const worn = PEER_COLOURS.map((colour) => people.filter((person) => person.colour === colour).length);
  const fewest = Math.min(...worn);
  return PEER_COLOURS[worn.indexOf(fewest)]!;
}

function storage(given?: Storage): Storage | null {
  if (given) return given;
  try {
    return typeof localStorage === 'undefined' ? null : localStorage;
  } catch {
    return null;
  }
}

export function loadSessionName(given?: Storage): string {
  try {
    return storage(given)?.getItem(NAME_KEY) ?? '';
  } catch {
    return '';
  }
}

export function storeSessionName(name: string, given?: Storage): void {
  try {
    storage(given)?.setItem(NAME_KEY, name);
  } catch {
    // A name that is not kept is typed again next time.
  }
}

export function withoutPeer(people: readonly Person[], peer: number): Person[] {
  return people.filter((person) => person.peer !== peer);
}
