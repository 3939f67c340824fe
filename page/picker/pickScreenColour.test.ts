import { describe, expect, it } from 'vitest';

import type { WindowOptions } from '../bridge/windows';
import { GRAB_FAILED, OPEN_FAILED, type PickBridge, pickScreenColour, type PickHost } from './pickScreenColour';
import type { GrabInfo } from './screen';

const GRAB: GrabInfo = { x: -1280, y: 0, width: 3200, height: 1080 };

// A fake framework: listeners by event, windows by label, and a log of what was asked.
function fixture({ tool = 'brush', grabFails = false, createFails = false, pickerOpen = false } = {}) {
  const log: string[] = [];
  const handlers = new Map<string, Set<(payload: unknown) => void>>();
  const picked: string[] = [];
  const toasts: string[] = [];
  const created: WindowOptions[] = [];
  const host: PickHost = {
    picksColours: () => tool === 'brush' || tool === 'fill',
    pickColour: (colour) => picked.push(colour),
    toast: (text) => toasts.push(text),
  };
  const bridge: PickBridge = {
    pickerExists: async () => pickerOpen,
    grab: async () => {
      log.push('grab');
      if (grabFails) throw 'no screen to read';
      return GRAB;
    },
    drop: async () => void log.push('drop'),
    listen: async <T,>(event: string, handler: (payload: T) => void) => {
      log.push(`listen ${event}`);
      const set = handlers.get(event) ?? new Set();
      handlers.set(event, set);
      const own = handler as (payload: unknown) => void;
      set.add(own);
      return () => {
        log.push(`unlisten ${event}`);
        set.delete(own);
      };
    },
    createPicker: async (options) => {
      log.push('create');
      if (createFails) throw 'a window labelled picker already exists';
      created.push(options);
      return {
        setPosition: async (x, y) => void log.push(`position ${x},${y}`),
        setSize: async (w, h) => void log.push(`size ${w}x${h}`),
        setFocus: async () => void log.push('focus'),
      };
    },
  };
  const fire = (event: string, payload: unknown) => {
    for (const handler of [...(handlers.get(event) ?? [])]) handler(payload);
  };
  const listeners = () => [...handlers.values()].reduce((n, set) => n + set.size, 0);
  return { host, bridge, log, picked, toasts, created, fire, listeners };
}

describe('pickScreenColour', () => {
  it('copies the screen, listens, then opens the picker over the copy and places it step by step', async () => {
    const f = fixture();
    await pickScreenColour(f.host, f.bridge);
    expect(f.log).toEqual([
      'grab',
      'listen colour-picked',
      'listen window:destroyed',
      'create',
      'position -1280,0',
      'size 3200x1080',
      'focus',
    ]);
    expect(f.created).toEqual([
      {
        url: 'index.html?picker&x=-1280&y=0',
        title: 'Kivo · colour',
        decorations: false,
        shadow: false,
        transparent: true,
        alwaysOnTop: true,
        skipTaskbar: true,
        resizable: false,
      },
    ]);
  });

  it('takes only the first colour that arrives and stops listening', async () => {
    const f = fixture({ tool: 'fill' });
    await pickScreenColour(f.host, f.bridge);
    f.fire('colour-picked', '#ff0000ff');
    f.fire('colour-picked', '#00ff00ff');
    expect(f.picked).toEqual(['#ff0000ff']);
    expect(f.listeners()).toBe(0);
  });

  it('leaves no listener behind when the picker closes without a colour', async () => {
    const f = fixture();
    await pickScreenColour(f.host, f.bridge);
    f.fire('window:destroyed', { label: 'player' });
    expect(f.listeners()).toBe(2);
    f.fire('window:destroyed', { label: 'picker' });
    expect(f.listeners()).toBe(0);
    f.fire('colour-picked', '#ff0000ff');
    expect(f.picked).toEqual([]);
  });

  it.each(['eraser', 'select', 'lasso'])('does nothing with the %s tool', async (tool) => {
    const f = fixture({ tool });
    await pickScreenColour(f.host, f.bridge);
    expect(f.log).toEqual([]);
  });

  it('does nothing while a picker is open', async () => {
    const f = fixture({ pickerOpen: true });
    await pickScreenColour(f.host, f.bridge);
    expect(f.log).toEqual([]);
  });

  it('sets up one pick at a time', async () => {
    const f = fixture();
    await Promise.all([pickScreenColour(f.host, f.bridge), pickScreenColour(f.host, f.bridge)]);
    expect(f.log.filter((step) => step === 'grab' || step === 'create')).toEqual(['grab', 'create']);
    expect(f.log).not.toContain('drop');
  });

  it('says the screen could not be read, without the native text, and opens nothing', async () => {
    const f = fixture({ grabFails: true });
    await pickScreenColour(f.host, f.bridge);
    expect(f.toasts).toEqual([GRAB_FAILED]);
    expect(f.log).toEqual(['grab']);
  });

  it('drops the copy and stops listening when the picker cannot be made', async () => {
    const f = fixture({ createFails: true });
    await pickScreenColour(f.host, f.bridge);
    expect(f.toasts).toEqual([OPEN_FAILED]);
    expect(f.log).toContain('drop');
    expect(f.listeners()).toBe(0);
  });
});
