import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { Toaster } from './toasts';

describe('toasts', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it('clear 3000 ms after the last message; a newer one restarts the time', () => {
    const shown: (string | null)[] = [];
    const toaster = new Toaster((text) => shown.push(text));
    toaster.show('one');
    vi.advanceTimersByTime(2000);
    toaster.show('two');
    vi.advanceTimersByTime(2999);
    expect(toaster.current()).toBe('two');
    vi.advanceTimersByTime(1);
    expect(toaster.current()).toBeNull();
    expect(shown).toEqual(['one', 'two', null]);
  });
});
