import { describe, expect, it } from 'vitest';

import { sameValue } from './sameValue';

const shared = { a: 1 };

describe('sameValue', () => {
  it.each([
    ['the same record', shared, shared, true],
    ['equal records', { a: 1, b: [1, 2] }, { b: [1, 2], a: 1 }, true],
    ['a different member', { a: 1 }, { a: 2 }, false],
    ['an extra member', { a: 1 }, { a: 1, b: 2 }, false],
    ['a member holding undefined and a missing one', { a: 1, b: undefined }, { a: 1 }, true],
    ['a member holding null and a missing one', { a: 1, b: null }, { a: 1 }, false],
    ['an array and a record with its indices', [1], { 0: 1 }, false],
    ['arrays of different lengths', [1, 2], [1, 2, 3], false],
    ['typed arrays with the same contents', new Float32Array([1, 2]), new Float32Array([1, 2]), true],
    ['typed arrays with other contents', new Float32Array([1, 2]), new Float32Array([1, 3]), false],
    ['typed arrays of other kinds', new Uint8Array([1, 2]), new Int8Array([1, 2]), false],
    ['a typed array and a plain array', new Uint8Array([1, 2]), [1, 2], false],
    ['typed array views of the same bytes', new Uint8Array([9, 1, 2]).subarray(1), new Uint8Array([1, 2]), true],
    ['NaN and NaN', Number.NaN, Number.NaN, true],
    ['a number and its text', 1, '1', false],
    ['null and a record', null, {}, false],
    ['nested records', { r: { s: [{ t: new Uint8Array([5]) }] } }, { r: { s: [{ t: new Uint8Array([5]) }] } }, true],
  ])('%s', (_name, a, b, same) => {
    expect(sameValue(a, b)).toBe(same);
    expect(sameValue(b, a)).toBe(same);
  });
});
