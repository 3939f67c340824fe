import { describe, expect, it } from 'vitest';

import { Gpu } from './gpu';
import type { PictureTextures } from './pictureTextures';

/** A WebGL2 context that does nothing but count the calls made of it. */
function countingGl(): { gl: WebGL2RenderingContext; calls: Map<string, number> } {
  const calls = new Map<string, number>();
  const constants = new Map<string, number>();
  const gl = new Proxy({} as WebGL2RenderingContext, {
    get(_target, name) {
      if (typeof name === 'symbol') return undefined;
      if (/^[A-Z0-9_]+$/.test(name)) {
        if (!constants.has(name)) constants.set(name, constants.size + 1);
        return constants.get(name);
      }
      return (..._args: unknown[]) => {
        calls.set(name, (calls.get(name) ?? 0) + 1);
        if (name === 'getProgramParameter' || name === 'getShaderParameter') return true;
        if (name === 'isContextLost') return false;
        return {};
      };
    },
  });
  return { gl, calls };
}

const noPictures = { dropTextures: () => undefined } as unknown as PictureTextures;

describe('Gpu', () => {
  it('flushes once enough triangles wait, and counts again from there', () => {
    const { gl, calls } = countingGl();
    const gpu = new Gpu(gl, noPictures);
    const flushes = () => calls.get('flush') ?? 0;
    gpu.drew(3000);
    expect(flushes()).toBe(0); // a small frame goes down whole, when it is read or shown
    gpu.drew(1096);
    expect(flushes()).toBe(1);
    gpu.drew(4000);
    expect(flushes()).toBe(1);
    gpu.drew(20_000);
    expect(flushes()).toBe(2); // one flush however many wait
  });

  it('compiles a pass’s program the first time it is asked for, once, and deletes what it compiled', () => {
    const { gl, calls } = countingGl();
    const gpu = new Gpu(gl, noPictures);
    expect(calls.get('createProgram') ?? 0).toBe(0);
    const layer = gpu.layer;
    expect(gpu.layer).toBe(layer);
    expect(gpu.paper).not.toBe(layer);
    expect(calls.get('createProgram')).toBe(2);
    gpu.dispose();
    expect(calls.get('deleteProgram')).toBe(2);
  });
});
