import { describe, expect, it, vi } from 'vitest';

import { documentLength, newSceneDocument } from '../model/document';
import type { Command, Document, Element } from '../model/types';
import { PlayerLink } from '../playback/playerLink';
import { MainWindow } from './mainWindow';
import { quietFileIo } from './testing/quietFileIo';

const line = (id: string, color = '#ff0000ff'): Element => ({
  type: 'stroke',
  id,
  points: new Float32Array([0, 0, 2, 0, 5, 5, 2, 1]),
  style: { color, widthScale: 1 },
});

function setUp() {
  const sent: { event: string; payload: unknown }[] = [];
  const player = new PlayerLink(async (event, payload) => {
    sent.push({ event, payload });
  });
  const main = new MainWindow(quietFileIo, { player, storage: undefined });
  const sceneLayer = () => main.scopeDoc().root.layers[0]!.id;
  return { main, sent, sceneLayer };
}

describe('the main window at start', () => {
  it('edits "Scene 1" at its first frame and counts as saved', () => {
    const { main } = setUp();
    const open = main.openSymbolId();
    expect(open).not.toBeNull();
    expect(main.symbolName(open!)).toBe('Scene 1');
    expect(main.editing.frame).toBe(0);
    expect(main.isDirty()).toBe(false);
    expect(main.scopeDoc().root.layers.map((l) => l.name)).toEqual(['Layer 1']);
  });

  it('chooses the first layer of the open timeline until the user chooses', () => {
    const { main, sceneLayer } = setUp();
    expect(main.chosenLayers()).toEqual([sceneLayer()]);
    main.setChosenLayers(['gone', sceneLayer()]);
    expect(main.chosenLayers()).toEqual([sceneLayer()]);
  });

  it('names symbols that do not exist "?"', () => {
    expect(setUp().main.symbolName('nothing')).toBe('?');
  });
});

describe('dispatch', () => {
  it('applies through the history, raises the version and marks the drawing unsaved', () => {
    const { main, sceneLayer } = setUp();
    const version = main.version;
    expect(main.dispatch({ type: 'addElement', layerId: sceneLayer(), frame: 0, element: line('a') })).toBe(true);
    expect(main.version).toBeGreaterThan(version);
    expect(main.isDirty()).toBe(true);
    expect(main.canUndo()).toBe(true);
  });

  it('lets the command\'s error reach the caller and changes nothing', () => {
    const { main } = setUp();
    const before = main.doc();
    expect(() => main.dispatch({ type: 'addElement', layerId: 'missing', frame: 0, element: line('a') })).toThrow('No layer missing');
    expect(main.doc()).toBe(before);
    expect(main.isDirty()).toBe(false);
  });

  it('tells the connected playback window, and only then', () => {
    const { main, sent, sceneLayer } = setUp();
    const command: Command = { type: 'addElement', layerId: sceneLayer(), frame: 0, element: line('a') };
    main.dispatch(command);
    expect(sent).toEqual([]);
    main.playerReady();
    expect(sent.map((s) => s.event)).toEqual(['kivo:snapshot', 'kivo:loop', 'kivo:scope', 'kivo:playing']);
    sent.length = 0;
    main.dispatch({ ...command, element: line('b') });
    expect(sent[0]!.event).toBe('kivo:command');
    expect((sent[0]!.payload as { element: { points: unknown } }).element.points).toEqual({ '@f32': [0, 0, 2, 0, 5, 5, 2, 1] });
  });

  it('lays the scenes out again when a scene grows', () => {
    const { main, sceneLayer } = setUp();
    main.dispatch({ type: 'insertFrame', layerId: sceneLayer(), frame: 0, count: 4 });
    const scenes = main.doc().root.layers.find((l) => l.kind === 'scenes')!;
    expect(scenes.spans[0]!.duration).toBe(5);
    expect(documentLength(main.doc())).toBe(5);
  });
});

describe('undo and redo', () => {
  it('take the same road and leave the drawing unsaved even when back at the saved contents', () => {
    const { main, sceneLayer } = setUp();
    const saved = main.doc();
    main.dispatch({ type: 'addElement', layerId: sceneLayer(), frame: 0, element: line('a') });
    main.undo();
    expect(main.scopeDoc().root.layers[0]!.spans[0]!.elements).toEqual([]);
    expect(main.doc()).not.toBe(saved);
    expect(main.isDirty()).toBe(true);
    expect(main.canRedo()).toBe(true);
    main.redo();
    expect(main.scopeDoc().root.layers[0]!.spans[0]!.elements.map((e) => e.id)).toEqual(['a']);
    expect(main.canRedo()).toBe(false);
  });

  it('do nothing with empty stacks', () => {
    const { main } = setUp();
    const version = main.version;
    main.undo();
    main.redo();
    expect(main.version).toBe(version);
  });
});

describe('picking a colour', () => {
  it('sets the brush or the fill colour and marks swatch colours for recolouring', () => {
    const { main, sceneLayer } = setUp();
    main.dispatch({ type: 'addElement', layerId: sceneLayer(), frame: 0, element: line('a', '#00ff00ff') });
    main.pickColour('#00ff00ff');
    expect(main.editing.brushColour).toBe('#00ff00ff');
    expect(main.editing.recolourFrom).toBe('#00ff00ff');
    main.update({ tool: 'fill' });
    main.pickColour('#123456ff');
    expect(main.editing.fillColour).toBe('#123456ff');
    expect(main.editing.brushColour).toBe('#00ff00ff');
    expect(main.editing.recolourFrom).toBeNull();
  });
});

describe('storing the view', () => {
  it('writes a changed view into the open scene without an undo step, and nothing when unchanged', () => {
    const { main } = setUp();
    const scene = main.openSymbolId()!;
    main.storeSceneView();
    expect(main.isDirty()).toBe(false);
    main.setLoop({ on: true, from: 0, to: 0 });
    main.storeSceneView();
    const stored: Document = main.doc();
    expect(stored.library[scene]!.view?.loop).toEqual({ on: true, from: 0, to: 0 });
    expect(main.isDirty()).toBe(true);
    expect(main.canUndo()).toBe(false);
    main.storeSceneView();
    expect(main.doc()).toBe(stored);
  });

  it('comes back when the drawing is loaded again', () => {
    const { main } = setUp();
    const layer = main.scopeDoc().root.layers[0]!.id;
    main.setChosenLayers([layer]);
    main.setLoop({ on: true, from: 0, to: 0 });
    main.storeSceneView();
    const stored = main.doc();
    main.setChosenLayers([]);
    main.setLoop({ on: false, from: 0, to: 0 });
    main.files.loadDrawing(stored, '/a.kivo', false);
    expect(main.editing.layers).toEqual([layer]);
    expect(main.editing.loop).toEqual({ on: true, from: 0, to: 0 });
    expect(main.isDirty()).toBe(false);
  });
});

describe('the loaded drawing', () => {
  it('starts at the master of a document without scenes, with default trace and no instance', () => {
    const { main } = setUp();
    const plain: Document = { ...main.doc(), root: { layers: [] } };
    main.update({ instance: 'x' });
    main.files.loadDrawing(plain, '/a.kivo', false);
    expect(main.openSymbolId()).toBeNull();
    expect(main.editing.instance).toBeNull();
    expect(main.isDirty()).toBe(false);
    expect(main.fileState.path).toBe('/a.kivo');
    expect(main.canUndo()).toBe(false);
  });

  it('enters the first scene of one that has scenes, still saved', () => {
    const { main } = setUp();
    const other = newSceneDocument();
    main.files.loadDrawing(other, null, false);
    expect(main.doc()).toBe(other);
    expect(main.symbolName(main.openSymbolId()!)).toBe('Scene 1');
    expect(main.isDirty()).toBe(false);
  });
});

describe('in-window playback', () => {
  function withFrames() {
    const frames: ((now: number) => void)[] = [];
    const originalRequest = globalThis.requestAnimationFrame;
    const originalCancel = globalThis.cancelAnimationFrame;
    globalThis.requestAnimationFrame = (callback: FrameRequestCallback) => frames.push(callback);
    globalThis.cancelAnimationFrame = () => {
      frames.length = 0;
    };
    const now = 1000;
    const clockSpy = vi.spyOn(performance, 'now').mockReturnValue(now);
    const run = (ms: number) => {
      const next = frames.splice(0);
      for (const callback of next) callback(now + ms);
    };
    const restore = () => {
      globalThis.requestAnimationFrame = originalRequest;
      globalThis.cancelAnimationFrame = originalCancel;
      clockSpy.mockRestore();
    };
    return { frames, run, restore, now };
  }

  it('counts frames at the document rate from the start frame and wraps in the loop range', () => {
    const clock = withFrames();
    try {
      const { main, sceneLayer } = setUp();
      main.dispatch({ type: 'insertFrame', layerId: sceneLayer(), frame: 0, count: 9 });
      main.setFrame(3);
      main.togglePlaying();
      expect(main.editing.playing).toBe(true);
      clock.run(0);
      expect(main.editing.frame).toBe(3);
      // 24 frames a second: 250 ms later six frames have passed.
      clock.run(250);
      expect(main.editing.frame).toBe(9);
      clock.run(300);
      expect(main.editing.frame).toBe(0);
      main.togglePlaying();
      expect(clock.frames).toEqual([]);
      main.setLoop({ on: true, from: 5, to: 6 });
      main.togglePlaying();
      clock.run(10_000);
      expect([5, 6]).toContain(main.editing.frame);
    } finally {
      clock.restore();
    }
  });

  it('does not run in window mode; the playback window is told instead', async () => {
    const clock = withFrames();
    try {
      const { main, sent } = setUp();
      main.playerReady();
      await main.setWindowMode(true);
      sent.length = 0;
      main.togglePlaying();
      // The window may ask for a frame to show the change; a play loop would keep asking.
      clock.run(1000);
      expect(clock.frames).toEqual([]);
      expect(sent).toEqual([{ event: 'kivo:playing', payload: { playing: true, frame: 0 } }]);
      main.playerPlaying(false);
      expect(main.editing.playing).toBe(false);
    } finally {
      clock.restore();
    }
  });
});
