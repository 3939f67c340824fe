import { beforeEach, describe, expect, it, vi } from 'vitest';

const calls: { name: string; args: unknown }[] = [];
let answer: unknown = null;
vi.mock('../bridge/invoke', () => ({
  invoke: async (name: string, args: unknown) => {
    calls.push({ name, args });
    return answer;
  },
}));

const { askOpenPath, askSavePath, launchFile, readFile, writeFile } = await import('./fileFunctions');

beforeEach(() => {
  calls.length = 0;
  answer = null;
});

describe('the file dialogs', () => {
  it('save proposes the current path, or untitled.kivo, with the one filter', async () => {
    answer = '/a/b.kivo';
    expect(await askSavePath('/a/walk.kivo')).toBe('/a/b.kivo');
    await askSavePath(null);
    expect(calls).toEqual([
      { name: 'plugin:dialog|save', args: { filters: [{ name: 'Kivo animation', extensions: ['kivo'] }], defaultPath: '/a/walk.kivo' } },
      { name: 'plugin:dialog|save', args: { filters: [{ name: 'Kivo animation', extensions: ['kivo'] }], defaultPath: 'untitled.kivo' } },
    ]);
  });

  it.each([
    ['/a/walk.kivo', '/a/walk.kivo'],
    [null, null],
    [['/a/one.kivo'], '/a/one.kivo'],
    [['/a/one.kivo', '/a/two.kivo'], null],
    [7, null],
  ])('open answering %o gives %o', async (given, path) => {
    answer = given;
    expect(await askOpenPath()).toBe(path);
    expect(calls[0]).toEqual({ name: 'plugin:dialog|open', args: { filters: [{ name: 'Kivo animation', extensions: ['kivo'] }], directory: false } });
  });
});

describe('the native file commands', () => {
  it('send paths exactly as given', async () => {
    answer = new Uint8Array([9, 8]).buffer;
    expect(Array.from(await readFile('rel/../a b.kivo'))).toEqual([9, 8]);
    expect(calls[0]).toEqual({ name: 'open_file', args: { path: 'rel/../a b.kivo' } });
    answer = null;
    await writeFile('x', new Uint8Array([5]));
    expect(calls[1]!.name).toBe('save_file');
    expect(Array.from(calls[1]!.args as Uint8Array)).toEqual([1, 0, 0, 0, 120, 5]);
  });

  it('answer the launch path or null', async () => {
    answer = '/given.kivo';
    expect(await launchFile()).toBe('/given.kivo');
    answer = null;
    expect(await launchFile()).toBeNull();
  });
});
