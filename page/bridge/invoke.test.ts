import { afterEach, describe, expect, it, vi } from 'vitest';

import { invoke, SHARED_THRESHOLD, type SharedMemory } from './invoke';

type Sent = { url: string; headers: Record<string, string>; body: Uint8Array | string };

// A fetch that records each request (its body as it was at the call) and answers from a list.
function fakeFetch(answers: Response[]) {
  const sent: Sent[] = [];
  const fetch = vi.fn((url: string, init: RequestInit) => {
    const body = init.body;
    sent.push({
      url,
      headers: { ...(init.headers as Record<string, string>) },
      body: typeof body === 'string' ? body : new Uint8Array(body as Uint8Array).slice(),
    });
    const answer = answers.shift();
    return answer ? Promise.resolve(answer) : Promise.reject(new TypeError('no answer'));
  });
  vi.stubGlobal('fetch', fetch);
  return sent;
}

function withExtension(shared: Partial<SharedMemory>) {
  vi.stubGlobal('window', { __kivoSharedMemory: shared });
}

const json = (value: unknown, status = 200, headers: Record<string, string> = {}) =>
  new Response(JSON.stringify(value), { status, headers: { 'Content-Type': 'application/json', ...headers } });

// Large byte arrays compared whole: an element-wise diff of many KiB is slow and unreadable.
function expectBytes(actual: Uint8Array | string | null | undefined, expected: Uint8Array) {
  expect(actual instanceof Uint8Array).toBe(true);
  expect(Buffer.from(actual as Uint8Array).equals(Buffer.from(expected))).toBe(true);
}

const large = () => new Uint8Array(SHARED_THRESHOLD).map((_, i) => i % 251);

afterEach(() => {
  vi.unstubAllGlobals();
});

describe('invoke without the extension', () => {
  it('sends JSON and raw bodies plainly and reads each kind of answer', async () => {
    const sent = fakeFetch([
      json({ ok: 1 }),
      new Response(new Uint8Array([1, 2, 3]), { headers: { 'Content-Type': 'application/octet-stream' } }),
      json('no such file', 400),
    ]);
    expect(await invoke('launch_file', { a: 1 })).toEqual({ ok: 1 });
    const bytes = large();
    const answer = await invoke<ArrayBuffer>('open_file', bytes.subarray(10, 20));
    expect([...new Uint8Array(answer)]).toEqual([1, 2, 3]);
    await expect(invoke('open_file', { path: 'x' })).rejects.toBe('no such file');
    expect(sent.map((s) => s.url)).toEqual(['/ipc/launch_file', '/ipc/open_file', '/ipc/open_file']);
    expect(sent[0]).toMatchObject({ headers: { 'Content-Type': 'application/json' }, body: '{"a":1}' });
    expect(sent[1]!.headers).toEqual({ 'Content-Type': 'application/octet-stream' });
    expectBytes(sent[1]!.body, bytes.subarray(10, 20));
  });

  it('sends a large body plainly too', async () => {
    const sent = fakeFetch([json(null)]);
    expect(await invoke('save_file', large())).toBeNull();
    expectBytes(sent[0]!.body, large());
    expect(sent[0]!.headers).toEqual({ 'Content-Type': 'application/octet-stream' });
  });
});

describe('invoke with the extension', () => {
  it('asks for shared answers on the plain road', async () => {
    withExtension({});
    const sent = fakeFetch([json(null)]);
    await invoke('app_ready');
    expect(sent[0]!.headers['Kivo-Answer']).toBe('shared');
  });

  it.each([
    ['JSON', 'json', '{"saved":true}', { saved: true }],
    ['raw bytes', 'bytes', new Uint8Array([5, 6]).buffer, new Uint8Array([5, 6]).buffer],
    ['a shared answer', 'shared', '3.9.300000', new Uint8Array([9, 8]).buffer],
  ] as const)('calls through the extension alone with a raw body and reads %s', async (_what, kind, value, expected) => {
    let given: { command: string; bytes: Uint8Array } | null = null;
    const take = vi.fn((name: string, done: (bytes: ArrayBuffer) => void) => {
      expect(name).toBe('3.9.300000');
      done(new Uint8Array([9, 8]).buffer);
    });
    withExtension({
      call: (command, bytes, answered) => {
        given = { command, bytes: bytes.slice() };
        setTimeout(() => answered(kind, value), 0);
      },
      take,
    });
    const sent = fakeFetch([]);
    const bytes = large().subarray(0, 1000);
    expect(await invoke('save_file', bytes)).toEqual(expected);
    expect(given!.command).toBe('save_file');
    expectBytes(given!.bytes, bytes);
    expect(sent).toEqual([]);
    expect(take).toHaveBeenCalledTimes(kind === 'shared' ? 1 : 0);
  });

  it.each([
    ['hands back a snapshot later', 'later-snapshot'],
    ['fails at once', 'at-once'],
    ['throws', 'throws'],
  ])('sends the bytes as they were at the call when the extension %s', async (_what, how) => {
    withExtension({
      call: (_command, bytes, _answered, fail) => {
        if (how === 'throws') throw new Error('gone');
        if (how === 'at-once') return fail('no buffer');
        const snapshot = bytes.slice().buffer;
        setTimeout(() => fail('no buffer', snapshot), 0);
      },
    });
    const sent = fakeFetch([json(null)]);
    const bytes = large();
    const call = invoke('save_file', bytes);
    bytes.fill(7); // the caller reuses its bytes at once
    await call;
    expectBytes(sent[0]!.body, large());
    expect(sent[0]!.headers['Content-Type']).toBe('application/octet-stream');
  });

  it('takes a shared answer from the extension', async () => {
    const take = vi.fn((name: string, done: (bytes: ArrayBuffer) => void) => {
      expect(name).toBe('3.9.300000');
      done(new Uint8Array([9, 8]).buffer);
    });
    withExtension({ take });
    fakeFetch([new Response('3.9.300000', { headers: { 'Content-Type': 'application/x-kivo-shared' } })]);
    const answer = await invoke<ArrayBuffer>('open_file', { path: 'big' });
    expect([...new Uint8Array(answer)]).toEqual([9, 8]);
    expect(take).toHaveBeenCalledOnce();
  });

  it('rejects with the reason when a shared answer cannot be read, and with the error of a shared call', async () => {
    withExtension({
      take: (_name, _done, fail) => fail('the shared answer cannot be read'),
      call: (_command, _bytes, answered) => answered('error', '"no export is running"'),
    });
    fakeFetch([new Response('3.9.300000', { headers: { 'Content-Type': 'application/x-kivo-shared' } })]);
    await expect(invoke('open_file', { path: 'big' })).rejects.toBe('the shared answer cannot be read');
    await expect(invoke('export_frame', large())).rejects.toBe('no export is running');
  });
});
