// The page's one road to the native side: a named command with a JSON object or raw bytes.
// Without our extension both travel as a POST to our own origin; the answer is JSON, raw bytes,
// or an error text.
// Where our web-process extension is loaded, raw bodies and large answers skip the POST's pipe:
// they are copied into shared memory, and a call with a raw body goes to the host over the
// extension's own channel, which names the buffer.
import { errorText } from './errorText';
import { exposeForTests } from './testHooks';

export type CommandArgs = Record<string, unknown> | Uint8Array | ArrayBuffer | ArrayBufferView;

// The extension's object: in our own page's main frame only, and only where it is loaded.
export type AnswerKind = 'json' | 'error' | 'shared' | 'bytes';

export interface SharedMemory {
  // Calls the command with the bytes as its raw body. Reads the bytes before it returns; `fail`
  // means the call was not made, with a snapshot of the bytes when it took one. The answer is
  // JSON text, an error as JSON text, the name of a shared answer, or the answer's bytes.
  call(
    command: string,
    bytes: Uint8Array,
    answered: (kind: AnswerKind, value: string | ArrayBuffer) => void,
    fail: (reason: string, snapshot?: ArrayBuffer) => void,
  ): void;
  take(name: string, done: (bytes: ArrayBuffer) => void, fail: (reason: string) => void): void;
}

declare global {
  interface Window {
    __kivoSharedMemory?: SharedMemory;
  }
}

const IPC_PATH = '/ipc/';
const OCTETS = 'application/octet-stream';
const SHARED_ANSWER = 'application/x-kivo-shared';
// The host shares raw answers from this size on. Raw bodies take the extension's road at any size:
// it costs less than a plain body even for a few KiB (measured by bench/bridge), and one road
// keeps raw calls, saves among them, in the order they were made.
export const SHARED_THRESHOLD = 64 * 1024;

// How calls have travelled, for the end-to-end tests.
const roads = { sharedBodies: 0, sharedAnswers: 0, plainBodies: 0 };
exposeForTests('bridgeRoads', roads);

function isRaw(args: CommandArgs): args is ArrayBuffer | ArrayBufferView {
  return args instanceof ArrayBuffer || ArrayBuffer.isView(args);
}

function sharedMemory(): SharedMemory | undefined {
  return typeof window === 'undefined' ? undefined : window.__kivoSharedMemory;
}

type Called = { kind: AnswerKind; value: string | ArrayBuffer } | { snapshot: Uint8Array | null };

// The call made through the extension, or what to send instead. A failure is settled at once
// when the extension fails at once, so a plain body then goes before anything can change it.
function callShared(shared: SharedMemory, name: string, bytes: Uint8Array): Called | Promise<Called> {
  let early: Called | null = null;
  let later: ((called: Called) => void) | null = null;
  const settle = (called: Called) => (later ? later(called) : (early = called));
  try {
    shared.call(
      name,
      bytes,
      (kind, value) => settle({ kind, value }),
      (_reason, snapshot) => settle({ snapshot: snapshot ? new Uint8Array(snapshot) : null }),
    );
  } catch {
    settle({ snapshot: null });
  }
  return early ?? new Promise((resolve) => (later = resolve));
}

async function answerOf<T>(shared: SharedMemory, kind: AnswerKind, value: string | ArrayBuffer): Promise<T> {
  if (kind === 'bytes') return value as T;
  if (kind === 'error') throw parseError(String(value));
  if (kind === 'shared') {
    const answer = await take(shared, String(value));
    roads.sharedAnswers++;
    return answer as T;
  }
  return JSON.parse(String(value)) as T;
}

function take(shared: SharedMemory, name: string): Promise<ArrayBuffer> {
  return new Promise((resolve, reject) => shared.take(name, resolve, reject));
}

async function post(name: string, headers: Record<string, string>, body: BodyInit): Promise<Response> {
  try {
    return await fetch(IPC_PATH + encodeURIComponent(name), { method: 'POST', headers, body });
  } catch (error) {
    throw errorText(error);
  }
}

// Resolves with the parsed JSON answer (null without a result) or an ArrayBuffer of a raw
// answer; rejects with the command's error text.
export async function invoke<T = unknown>(name: string, args: CommandArgs = {}): Promise<T> {
  const shared = sharedMemory();
  const headers: Record<string, string> = { 'Content-Type': isRaw(args) ? OCTETS : 'application/json' };
  if (shared) headers['Kivo-Answer'] = 'shared';
  let response: Response;
  if (isRaw(args)) {
    // Raw bodies go as bytes, never as a Blob (the web view cannot take a Blob body).
    let bytes = args instanceof ArrayBuffer ? new Uint8Array(args) : new Uint8Array(args.buffer, args.byteOffset, args.byteLength);
    // Nothing may wait before the shared call or the plain post: both read the bytes as they are
    // at the call, as a plain body always did.
    const calling = shared ? callShared(shared, name, bytes) : null;
    const called = calling instanceof Promise ? await calling : calling;
    if (called && 'kind' in called) {
      roads.sharedBodies++;
      return answerOf<T>(shared!, called.kind, called.value);
    }
    if (called?.snapshot) bytes = called.snapshot;
    roads.plainBodies++;
    response = await post(name, headers, bytes as BodyInit);
  } else {
    response = await post(name, headers, JSON.stringify(args));
  }
  if (!response.ok) {
    const text = await response.text();
    throw parseError(text);
  }
  const type = response.headers.get('Content-Type');
  if (type === SHARED_ANSWER && shared) {
    const answer = await take(shared, await response.text());
    roads.sharedAnswers++;
    return answer as T;
  }
  if (type === OCTETS) {
    return (await response.arrayBuffer()) as T;
  }
  return JSON.parse(await response.text()) as T;
}

exposeForTests('invoke', invoke);

function parseError(text: string): string {
  try {
    const value: unknown = JSON.parse(text);
    return typeof value === 'string' ? value : text;
  } catch {
    return text;
  }
}
