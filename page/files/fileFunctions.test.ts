import { describe, expect, it } from 'vitest';

import { baseName, folderName, saveRequestBody } from './fileFunctions';

describe('baseName', () => {
  it.each([
    [null, 'Untitled'],
    ['', 'Untitled'],
    ['walk.kivo', 'walk.kivo'],
    ['/home/ann/art/walk.kivo', 'walk.kivo'],
    ['D:\\art\\walk.kivo', 'walk.kivo'],
    ['D:\\art/mixed\\walk.kivo', 'walk.kivo'],
    ['/home/ann/art/', ''],
    ['C:\\', ''],
    ['/tmp/a.b/c', 'c'],
  ])('of %s is %s', (path, name) => {
    expect(baseName(path)).toBe(name);
  });
});

describe('folderName', () => {
  it.each([
    [null, null],
    ['', null],
    ['walk.kivo', null],
    ['/home/ann/art/walk.kivo', '/home/ann/art'],
    ['/walk.kivo', '/'],
    ['D:\\art\\walk.kivo', 'D:\\art'],
    ['art/walk.kivo', 'art'],
  ])('of %s is %s', (path, folder) => {
    expect(folderName(path)).toBe(folder);
  });
});

describe('the save request body', () => {
  it('is the UTF-8 length of the path, the path and the bytes', () => {
    const body = saveRequestBody('/tmp/é.kivo', new Uint8Array([1, 2, 3]));
    const path = new TextEncoder().encode('/tmp/é.kivo');
    expect(path.length).toBe(12);
    expect(Array.from(body.subarray(0, 4))).toEqual([12, 0, 0, 0]);
    expect(new TextDecoder().decode(body.subarray(4, 16))).toBe('/tmp/é.kivo');
    expect(Array.from(body.subarray(16))).toEqual([1, 2, 3]);
  });

  it('keeps an empty file empty', () => {
    expect(Array.from(saveRequestBody('a', new Uint8Array()))).toEqual([1, 0, 0, 0, 97]);
  });
});
