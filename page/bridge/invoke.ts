// The page's one road to the native side: a named command with a JSON object or raw bytes.
// Both travel as a POST to our own origin; the answer is JSON, raw bytes, or an error text.
import { errorText } from './errorText';

export type CommandArgs = Record<string, unknown> | Uint8Array | ArrayBuffer | ArrayBufferView;

const IPC_PATH = '/ipc/';

function isRaw(args: CommandArgs): args is ArrayBuffer | ArrayBufferView {
  return args instanceof ArrayBuffer || ArrayBuffer.isView(args);
}

// Resolves with the parsed JSON answer (null without a result) or an ArrayBuffer of a raw
// answer; rejects with the command's error text.
export async function invoke<T = unknown>(name: string, args: CommandArgs = {}): Promise<T> {
  // Raw bodies go as bytes, never as a Blob (the web view cannot take a Blob body).
  const raw = isRaw(args);
  const body: BodyInit = raw
    ? (args instanceof ArrayBuffer ? args : new Uint8Array(args.buffer, args.byteOffset, args.byteLength)) as BodyInit
    : JSON.stringify(args);
  let response: Response;
  try {
    response = await fetch(IPC_PATH + encodeURIComponent(name), {
      method: 'POST',
      headers: { 'Content-Type': raw ? 'application/octet-stream' : 'application/json' },
      body,
    });
  } catch (error) {
    throw errorText(error);
  }
  if (!response.ok) {
    const text = await response.text();
    throw parseError(text);
  }
  if (response.headers.get('Content-Type') === 'application/octet-stream') {
    return (await response.arrayBuffer()) as T;
  }
  return JSON.parse(await response.text()) as T;
}

function parseError(text: string): string {
  try {
    const value: unknown = JSON.parse(text);
    return typeof value === 'string' ? value : text;
  } catch {
    return text;
  }
}
