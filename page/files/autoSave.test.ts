import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { type AutoSaveFacts, AutoSaver, autoSaveDelay, autoSaveKey, loadAutoSave, storeAutoSave } from './autoSave';

function setUp(facts: Partial<AutoSaveFacts> = {}) {
  const state: AutoSaveFacts & { busy: boolean } = { on: true, path: '/tmp/a.kivo', readOnly: false, dirty: true, busy: false, ...facts };
  const writes: string[] = [];
  const saver = new AutoSaver({
    facts: () => state,
    busy: () => state.busy,
    write: async (path) => {
      writes.push(path);
    },
  });
  return { state, writes, saver };
}

describe('auto-save scheduling', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it('writes once, 4000 ms after the last of several changes', () => {
    const { writes, saver } = setUp();
    saver.changed();
    vi.advanceTimersByTime(3000);
    saver.changed();
    vi.advanceTimersByTime(3000);
    saver.changed();
    vi.advanceTimersByTime(3999);
    expect(writes).toEqual([]);
    vi.advanceTimersByTime(1);
    expect(writes).toEqual(['/tmp/a.kivo']);
    vi.advanceTimersByTime(20_000);
    expect(writes).toHaveLength(1);
  });

  it.each<[string, Partial<AutoSaveFacts>]>([
    ['the drawing has no file', { path: null }],
    ['the file is read-only', { readOnly: true }],
    ['the drawing is saved', { dirty: false }],
    ['the setting is off', { on: false }],
  ])('never writes when %s', (_why, facts) => {
    const { writes, saver } = setUp(facts);
    saver.changed();
    vi.advanceTimersByTime(60_000);
    expect(writes).toEqual([]);
  });

  it('writes 4000 ms after the setting is switched on while unsaved', () => {
    const { state, writes, saver } = setUp({ on: false });
    saver.changed();
    vi.advanceTimersByTime(10_000);
    state.on = true;
    saver.changed();
    vi.advanceTimersByTime(4000);
    expect(writes).toEqual(['/tmp/a.kivo']);
  });

  it('skips a round while the Stage is busy and writes after the next change', () => {
    const { state, writes, saver } = setUp();
    saver.changed();
    state.busy = true;
    vi.advanceTimersByTime(5000);
    expect(writes).toEqual([]);
    state.busy = false;
    vi.advanceTimersByTime(10_000);
    expect(writes).toEqual([]);
    saver.changed();
    vi.advanceTimersByTime(4000);
    expect(writes).toEqual(['/tmp/a.kivo']);
  });

  it('looks at the facts again when it fires', () => {
    const { state, writes, saver } = setUp();
    saver.changed();
    state.dirty = false;
    vi.advanceTimersByTime(4000);
    state.dirty = true;
    state.path = '/tmp/b.kivo';
    saver.changed();
    vi.advanceTimersByTime(4000);
    expect(writes).toEqual(['/tmp/b.kivo']);
  });

  it('stops when cancelled', () => {
    const { writes, saver } = setUp();
    saver.changed();
    saver.cancel();
    vi.advanceTimersByTime(autoSaveDelay * 2);
    expect(writes).toEqual([]);
  });
});

describe('the auto-save setting', () => {
  const storage = (value: string | null) => ({ getItem: (key: string) => (key === autoSaveKey ? value : null) });

  it.each([
    [null, true],
    ['1', true],
    ['0', false],
    ['yes', true],
  ])('stored as %s reads %s', (value, on) => {
    expect(loadAutoSave(storage(value))).toBe(on);
  });

  it('is on when storage cannot be read, and a failed store is ignored', () => {
    const broken = {
      getItem: () => {
        throw new Error('denied');
      },
      setItem: () => {
        throw new Error('denied');
      },
    };
    expect(loadAutoSave(broken)).toBe(true);
    expect(() => storeAutoSave(false, broken)).not.toThrow();
  });

  it('stores "1" and "0"', () => {
    const stored = new Map<string, string>();
    const target = { setItem: (key: string, value: string) => void stored.set(key, value) };
    storeAutoSave(false, target);
    expect(stored.get('kivo.autoSave')).toBe('0');
    storeAutoSave(true, target);
    expect(stored.get('kivo.autoSave')).toBe('1');
  });
});
