import { beforeEach, describe, expect, it, vi } from 'vitest';

const invoke = vi.fn(async (_name: string, _args?: unknown): Promise<unknown> => null);
const handlers = new Map<string, (event: { event: string; payload: unknown }) => void>();
const unlisten = vi.fn();
vi.mock('../bridge/invoke', () => ({ invoke: (name: string, args?: unknown) => invoke(name, args) }));
vi.mock('../bridge/events', () => ({
  listen: async (event: string, handler: (event: { event: string; payload: unknown }) => void) => {
    handlers.set(event, handler);
    return unlisten;
  },
}));

const { hostSession, joinSession, leaveSession, listenToSession, sendToSession } = await import('./client');
const { NOT_A_JOIN_CODE } = await import('./joinCode');

beforeEach(() => {
  invoke.mockClear();
  handlers.clear();
  unlisten.mockClear();
});

describe('the session client', () => {
  it('calls the four native commands with their arguments', async () => {
    invoke.mockResolvedValueOnce({ port: 47017, key: 'k', lan: null, public: null, router: 'no router' });
    await expect(hostSession()).resolves.toMatchObject({ port: 47017 });
    invoke.mockResolvedValueOnce(3);
    await expect(joinSession(' 127.0.0.1:47017/abc ')).resolves.toBe(3);
    await sendToSession({ kind: 'hello', name: 'Ann' });
    await sendToSession({ kind: 'refused', id: 1, why: 'no' }, 2);
    await leaveSession();
    expect(invoke.mock.calls).toEqual([
      ['kivos_host', undefined],
      ['kivos_join', { address: '127.0.0.1:47017', key: 'abc' }],
      ['kivos_send', { to: null, body: '{"kind":"hello","name":"Ann"}' }],
      ['kivos_send', { to: 2, body: '{"kind":"refused","id":1,"why":"no"}' }],
      ['kivos_leave', undefined],
    ]);
  });

  it('sends typed arrays in the wire form', async () => {
    const command = { type: 'addElement' as const, layerId: 'L', frame: 0, element: { type: 'stroke' as const, id: 's', points: new Float32Array([1, 2]), style: { color: '#000000ff', widthScale: 1 } } };
    await sendToSession({ kind: 'propose', id: 1, command, heard: 0 });
    const sent = JSON.parse((invoke.mock.calls[0]![1] as { body: string }).body);
    expect(sent.command.element.points).toEqual({ '@f32': [1, 2] });
  });

  it('refuses a code that is not a join code before any native call', async () => {
    await expect(joinSession('127.0.0.1/abc')).rejects.toThrow(NOT_A_JOIN_CODE);
    expect(invoke).not.toHaveBeenCalled();
  });

  it('rejects with the native text', async () => {
    invoke.mockRejectedValueOnce('connection refused (os error 111)');
    await expect(joinSession('127.0.0.1:47017/abc')).rejects.toBe('connection refused (os error 111)');
  });

  it('hands on checked messages and events, dropping what is not ours, and removes all four', async () => {
    const seen: unknown[] = [];
    const off = await listenToSession({
      message: (from, message) => seen.push(['message', from, message]),
      joined: (peer) => seen.push(['joined', peer]),
      left: (peer) => seen.push(['left', peer]),
      closed: (reason) => seen.push(['closed', reason]),
    });
    const fire = (event: string, payload: unknown) => handlers.get(event)!({ event, payload });
    fire('kivos:message', { from: 2, body: '{"kind":"hello","name":"Bo"}' });
    fire('kivos:message', { from: 2, body: 'not json' });
    fire('kivos:message', { from: 2, body: '{"kind":"hello"}' });
    fire('kivos:message', { from: 'x', body: '{"kind":"hello","name":"Bo"}' });
    fire('kivos:joined', { peer: 4 });
    fire('kivos:left', { peer: 4 });
    fire('kivos:closed', { reason: 'the host went away' });
    expect(seen).toEqual([
      ['message', 2, { kind: 'hello', name: 'Bo' }],
      ['joined', 4],
      ['left', 4],
      ['closed', 'the host went away'],
    ]);
    off();
    expect(unlisten).toHaveBeenCalledTimes(4);
  });
});
