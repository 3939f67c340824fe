import { describe, expect, it } from 'vitest';

import { toWire } from '../bridge/wire';
import type { Element } from '../model/types';
import { PlayerLink } from '../playback/playerLink';
import { decodeBody } from '../sessions/client';
import { GUEST_CANNOT_LOAD } from '../sessions/sessionController';
import { HOSTING } from '../sessions/testing/network';
import type { SessionLink } from '../sessions/sessionController';
import { MainWindow } from './mainWindow';
import { quietFileIo } from './testing/quietFileIo';

const line = (id: string): Element => ({ type: 'stroke', id, points: new Float32Array([0, 0, 2, 0, 5, 5, 2, 1]), style: { color: '#ff0000ff', widthScale: 1 } });

/** A hosting main window and a guest main window whose messages travel when `deliver` is called. */
async function pair() {
  const queue: { from: number; to: number; body: string }[] = [];
  const windows = new Map<number, MainWindow>();
  const link = (me: number): SessionLink => ({
    hostSession: async () => HOSTING,
    joinSession: async () => 1,
    sendToSession: async (message, to) => {
      for (const target of me === 0 ? [to ?? 1] : [0]) queue.push({ from: me, to: target, body: JSON.stringify(toWire(message)) });
    },
    leaveSession: async () => undefined,
  });
  const window = (me: number) => new MainWindow(quietFileIo, { player: new PlayerLink(async () => undefined), sessionLink: link(me) });
  const host = window(0);
  const guest = window(1);
  windows.set(0, host).set(1, guest);
  const deliver = () => {
    for (let parcel = queue.shift(); parcel; parcel = queue.shift()) {
      const message = decodeBody(parcel.body);
      if (message) windows.get(parcel.to)!.session.message(parcel.from, message);
    }
  };
  host.session.name = 'Hana';
  guest.session.name = 'Gus';
  await host.session.startHosting();
  await guest.session.joinWithCode('127.0.0.1:47017/kkkk');
  deliver();
  return { host, guest, queue, deliver };
}

const strokeIds = (main: MainWindow) => main.scopeDoc().root.layers.flatMap((l) => l.spans.flatMap((s) => s.elements.map((e) => e.id)));

describe('the main window in a session', () => {
  it("takes the host's drawing, and a guest's stroke reaches the host through the window's dispatch", async () => {
    const { host, guest, deliver } = await pair();
    expect(guest.doc()).toEqual(host.doc());
    expect(guest.openSymbolId()).toBe(host.openSymbolId());
    const layerId = guest.scopeDoc().root.layers[0]!.id;
    expect(guest.dispatch({ type: 'addElement', layerId, frame: 0, element: line('g') })).toBe(true);
    expect(guest.canUndo()).toBe(true);
    deliver();
    expect(strokeIds(host)).toEqual(['g']);
    expect(host.canUndo()).toBe(false);
  });

  it('keeps a stored view on its own side', async () => {
    const { guest, queue } = await pair();
    guest.setFrame(3);
    guest.storeSceneView();
    expect(guest.session.mirror!.doc).toBe(guest.doc());
    expect(queue.map((p) => JSON.parse(p.body).kind)).not.toContain('propose');
  });

  it("refuses a guest's New with the toast, and sends the host's New to the guest", async () => {
    const { host, guest, deliver } = await pair();
    const layerId = guest.scopeDoc().root.layers[0]!.id;
    guest.dispatch({ type: 'addElement', layerId, frame: 0, element: line('g') });
    deliver();
    const before = guest.doc();
    await guest.files.newDrawing();
    expect(guest.toastText).toBe(GUEST_CANNOT_LOAD);
    expect(guest.doc()).toBe(before);
    host.fileState = { ...host.fileState, savedDoc: host.doc() }; // nothing to ask about
    await host.files.newDrawing();
    deliver();
    expect(strokeIds(guest)).toEqual([]);
    expect(guest.doc().root).toEqual(host.doc().root);
    expect(guest.canUndo()).toBe(false);
  });
});
