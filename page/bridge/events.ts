// Events between windows and from the native side. The native side calls one dispatcher
// that this module installs; it only sends a window the events that window listens to.
import { invoke } from './invoke';

export interface KivoEvent<T = unknown> {
  event: string;
  payload: T;
}

export type EventHandler<T = unknown> = (event: KivoEvent<T>) => void;
export type UnlistenFn = () => void;

const handlers = new Map<string, Set<EventHandler>>();

declare global {
  interface Window {
    __kivoEvent?: (event: string, payload: unknown) => void;
  }
}

function deliver(event: string, payload: unknown): void {
  for (const handler of [...(handlers.get(event) ?? [])]) {
    try {
      handler({ event, payload });
    } catch (error) {
      console.error(error);
    }
  }
}

if (typeof window !== 'undefined') window.__kivoEvent = deliver;

// Starts listening; the promise settles once the native side will send the event here.
export async function listen<T = unknown>(event: string, handler: EventHandler<T>): Promise<UnlistenFn> {
  let set = handlers.get(event);
  if (!set) {
    set = new Set();
    handlers.set(event, set);
  }
  const own = handler as EventHandler;
  set.add(own);
  await invoke('plugin:event|listen', { event });
  let listening = true;
  return () => {
    if (!listening) return;
    listening = false;
    set.delete(own);
    if (set.size === 0 && handlers.get(event) === set) handlers.delete(event);
    void invoke('plugin:event|unlisten', { event }).catch(() => undefined);
  };
}

// Sends an event to every window that listens to it, this one included.
export async function emit(event: string, payload?: unknown): Promise<void> {
  await invoke('plugin:event|emit', { event, payload: payload ?? null });
}

// Sends an event to the window with this label only.
export async function emitTo(target: string, event: string, payload?: unknown): Promise<void> {
  await invoke('plugin:event|emit_to', { target, event, payload: payload ?? null });
}
