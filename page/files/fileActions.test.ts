import { describe, expect, it } from 'vitest';

import { documentOf } from '../model/testing/documents';
import type { Document } from '../model/types';
import { FileActions, type FileHost, type FileIo, type FileState } from './fileActions';

class DamagedFile extends Error {}

// A main window and file system in memory, recording what the actions did in order.
function setUp(options: { dirty?: boolean; discard?: boolean; guest?: boolean; files?: Record<string, Uint8Array>; writeFails?: string } = {}) {
  const log: string[] = [];
  const messages: { text: string; kind?: string }[] = [];
  const written = new Map<string, Uint8Array>();
  const start = documentOf([]);
  const opened = documentOf([]);
  let doc: Document = start;
  let state: FileState = { savedDoc: start, path: null, readOnly: false };
  let dirty = options.dirty ?? false;
  const host: FileHost = {
    doc: () => doc,
    fileState: () => state,
    setFileState: (s) => {
      log.push(`fileState ${s.path} ${s.readOnly}`);
      state = s;
    },
    appVersion: () => '1.0.0',
    isDirty: () => dirty,
    askDiscard: async () => {
      log.push('askDiscard');
      return options.discard ?? true;
    },
    refuseIfGuest: () => {
      if (options.guest) log.push('refused');
      return options.guest ?? false;
    },
    startDocument: () => documentOf([]),
    storeSceneView: () => log.push('storeSceneView'),
    rerender: () => log.push('rerender'),
    replaceHistory: (d) => {
      log.push('replaceHistory');
      doc = d;
      dirty = false;
    },
    resetEditing: () => log.push('resetEditing'),
    snapshotToPlayer: () => log.push('snapshot'),
    fitStage: () => log.push('fit'),
    enterSceneAt: (f) => log.push(`enterScene ${f}`),
  };
  const io: FileIo = {
    readFile: async (path) => {
      log.push(`read ${path}`);
      const bytes = options.files?.[path];
      if (!bytes) throw 'No such file or directory (os error 2)';
      return bytes;
    },
    writeFile: async (path, bytes) => {
      log.push(`write ${path}`);
      if (options.writeFails) throw options.writeFails;
      written.set(path, bytes);
    },
    askOpenPath: async () => {
      log.push('askOpen');
      return '/art/walk.kivo';
    },
    askSavePath: async (current) => {
      log.push(`askSave ${current}`);
      return '/art/new.kivo';
    },
    message: async (text, o) => {
      log.push('message');
      messages.push({ text, ...(o.kind ? { kind: o.kind } : {}) });
    },
    packDocument: (_d, version) => new TextEncoder().encode(`packed by ${version}`),
    unpackDocument: (bytes) => {
      const text = new TextDecoder().decode(bytes);
      if (text === 'damaged') throw new DamagedFile('This .kivo file is damaged (document.root).');
      if (text === 'strange') throw new TypeError('unexpected');
      return { doc: opened, readOnly: text === 'newer' };
    },
    isFileError: (e) => e instanceof DamagedFile,
    hasScenes: () => true,
  };
  const actions = new FileActions(host, io);
  return {
    actions,
    log,
    messages,
    written,
    state: () => state,
    doc: () => doc,
    opened,
    start,
    setDirty: (d: boolean) => {
      dirty = d;
    },
    setDoc: (d: Document) => {
      doc = d;
    },
  };
}

const bytes = (text: string) => new TextEncoder().encode(text);

describe('loading a drawing', () => {
  it('replaces the history and file, resets editing, tells the player, re-renders, fits, then enters the first scene', () => {
    const t = setUp();
    t.actions.loadDrawing(documentOf([]), '/a.kivo', false);
    expect(t.log).toEqual(['replaceHistory', 'fileState /a.kivo false', 'resetEditing', 'snapshot', 'rerender', 'fit', 'enterScene 0']);
  });
});

describe('New', () => {
  it('asks before discarding unsaved changes, and Cancel changes nothing', async () => {
    const t = setUp({ dirty: true, discard: false });
    await t.actions.newDrawing();
    expect(t.log).toEqual(['askDiscard']);
    expect(t.doc()).toBe(t.start);
  });

  it('starts a new drawing without a file', async () => {
    const t = setUp({ dirty: true, discard: true });
    await t.actions.newDrawing();
    expect(t.log.slice(0, 3)).toEqual(['askDiscard', 'replaceHistory', 'fileState null false']);
  });

  it('refuses a guest at once', async () => {
    const t = setUp({ dirty: true, guest: true });
    await t.actions.newDrawing();
    expect(t.log).toEqual(['refused']);
  });
});

describe('Open', () => {
  it('asks, shows the dialog, then refuses a guest without reading', async () => {
    const t = setUp({ dirty: true, guest: true, files: { '/art/walk.kivo': bytes('fine') } });
    await t.actions.openDrawing();
    expect(t.log).toEqual(['askDiscard', 'askOpen', 'refused']);
  });

  it('loads the file it is given, marked with its path', async () => {
    const t = setUp({ files: { '/art/walk.kivo': bytes('fine') } });
    await t.actions.openDrawing();
    expect(t.doc()).toBe(t.opened);
    expect(t.state()).toEqual({ savedDoc: t.opened, path: '/art/walk.kivo', readOnly: false });
    expect(t.messages).toEqual([]);
  });

  it('opens a newer file read-only and tells so after it shows', async () => {
    const t = setUp({ files: { '/n.kivo': bytes('newer') } });
    await t.actions.openDrawingAt('/n.kivo');
    expect(t.state().readOnly).toBe(true);
    expect(t.log.indexOf('rerender')).toBeLessThan(t.log.indexOf('message'));
    expect(t.messages).toEqual([
      { text: 'This file was made by a newer version of Kivo. It opens read-only: saving could lose its newer data.', kind: 'info' },
    ]);
  });

  it.each([
    ['/bad.kivo', 'This .kivo file is damaged (document.root).'],
    ['/missing.kivo', "Kivo couldn't open this file: No such file or directory (os error 2)"],
    ['/odd.kivo', "Kivo couldn't open this file: unexpected"],
  ])('of %s shows "%s" and keeps the drawing as it was', async (path, text) => {
    const t = setUp({ dirty: true, files: { '/bad.kivo': bytes('damaged'), '/odd.kivo': bytes('strange') } });
    await t.actions.openDrawingAt(path);
    expect(t.messages).toEqual([{ text, kind: 'error' }]);
    expect(t.doc()).toBe(t.start);
    expect(t.state()).toEqual({ savedDoc: t.start, path: null, readOnly: false });
    expect(t.log).not.toContain('replaceHistory');
  });
});

describe('Save and Save As', () => {
  it('Save without a file asks for a path and writes there, storing the view first', async () => {
    const t = setUp();
    await t.actions.saveDrawing();
    expect(t.log).toEqual(['askSave null', 'storeSceneView', 'write /art/new.kivo', 'fileState /art/new.kivo false', 'rerender']);
    expect(new TextDecoder().decode(t.written.get('/art/new.kivo'))).toBe('packed by 1.0.0');
    expect(t.state().savedDoc).toBe(t.doc());
  });

  it('Save with a file writes to it; Save As starts from it', async () => {
    const t = setUp({ files: { '/art/walk.kivo': bytes('fine') } });
    await t.actions.openDrawingAt('/art/walk.kivo');
    t.log.length = 0;
    await t.actions.saveDrawing();
    expect(t.log[1]).toBe('write /art/walk.kivo');
    t.log.length = 0;
    await t.actions.saveDrawingAs();
    expect(t.log[0]).toBe('askSave /art/walk.kivo');
  });

  it('refuses to write a read-only drawing anywhere', async () => {
    const t = setUp({ files: { '/n.kivo': bytes('newer') } });
    await t.actions.openDrawingAt('/n.kivo');
    t.messages.length = 0;
    t.log.length = 0;
    await t.actions.saveDrawing();
    await t.actions.saveDrawingAs();
    expect(t.messages.map((m) => m.text)).toEqual([
      "This file was made by a newer version of Kivo and can't be saved by this version.",
      "This file was made by a newer version of Kivo and can't be saved by this version.",
    ]);
    expect(t.log.filter((l) => l.startsWith('write') || l.startsWith('askSave'))).toEqual([]);
  });

  it('keeps the file state after a failed write and shows the native text after a blank line', async () => {
    const t = setUp({ writeFails: 'Permission denied (os error 13)' });
    await t.actions.writeDrawing('/ro/a.kivo');
    expect(t.messages).toEqual([
      { text: "Kivo couldn't save the file. Your previous copy is unchanged.\n\nPermission denied (os error 13)", kind: 'error' },
    ]);
    expect(t.state().path).toBeNull();
  });

  it('marks saved the document that was written, not one changed during the write', async () => {
    const t = setUp();
    const written = t.doc();
    const later = documentOf([]);
    const pending = t.actions.writeDrawing('/a.kivo');
    t.setDoc(later);
    await pending;
    expect(t.state().savedDoc).toBe(written);
    expect(t.state().savedDoc).not.toBe(t.doc());
  });
});
