// A session between controllers in one test: messages travel as the JSON text of their wire
// form and pass the same checks as real ones, and are delivered only when the test says so.
import { toWire } from '../../bridge/wire';
import { History } from '../../commands';
import type { Command, Document, Id } from '../../model/types';
import { decodeBody } from '../client';
import { type SessionLink, SessionController, type SessionWindow } from '../sessionController';
import type { HostingInfo, PeerCursor, PeerId, SessionMessage } from '../types';

export const HOSTING: HostingInfo = { port: 47017, key: 'k'.repeat(16), lan: '127.0.0.1', public: null, router: 'no router answered' };

interface Parcel {
  readonly from: PeerId;
  readonly to: PeerId;
  readonly body: string;
}

export class FakeWindow implements SessionWindow {
  current: History;
  frameShown = 0;
  scope: Id | null = null;
  readonly toasts: string[] = [];
  readonly player: (Command | 'snapshot')[] = [];
  cursors: PeerCursor[] = [];
  answer = true;
  readonly questions: string[] = [];
  loads = 0;

  constructor(doc: Document) {
    this.current = new History(doc);
  }
  history = () => this.current;
  frame = () => this.frameShown;
  openSymbolId = () => this.scope;
  toast = (text: string) => void this.toasts.push(text);
  rerender = () => undefined;
  changed = () => undefined;
  fitScenesNow = () => undefined;
  commandToPlayer = (command: Command) => void this.player.push(command);
  snapshotToPlayer = () => void this.player.push('snapshot');
  loadDrawing = (doc: Document) => {
    this.current = new History(doc);
    this.loads++;
  };
  leaveScope = () => {
    this.scope = null;
  };
  /** How often the Stage was handed cursors. */
  handovers = 0;
  showOthers = (cursors: PeerCursor[]) => {
    this.cursors = cursors;
    this.handovers++;
  };
  ask = async (text: string) => {
    this.questions.push(text);
    return this.answer;
  };
}

export class FakeNetwork {
  readonly queue: Parcel[] = [];
  readonly nodes = new Map<PeerId, { controller: SessionController; window: FakeWindow }>();
  private nextGuest = 1;

  link(me: () => PeerId): SessionLink {
    return {
      hostSession: async () => HOSTING,
      joinSession: async () => this.nextGuest++,
      sendToSession: async (message: SessionMessage, to?: PeerId) => {
        const from = me();
        const body = JSON.stringify(toWire(message));
        const targets = from === 0 ? (to === undefined ? [...this.nodes.keys()].filter((p) => p !== 0) : [to]) : [0];
        for (const target of targets) this.queue.push({ from, to: target, body });
      },
      leaveSession: async () => undefined,
    };
  }

  /** A controller in a window on `doc`; `peer` is the number it will have. */
  add(peer: PeerId, doc: Document, name: string): { controller: SessionController; window: FakeWindow } {
    const window = new FakeWindow(doc);
    const controller = new SessionController(window, this.link(() => peer), undefined);
    controller.name = name;
    const node = { controller, window };
    this.nodes.set(peer, node);
    return node;
  }

  /** Delivers what is queued (and what that sends) until nothing is left, or `limit` parcels. */
  deliver(limit = Infinity): number {
    let n = 0;
    while (this.queue.length > 0 && n < limit) {
      const parcel = this.queue.shift()!;
      n++;
      const node = this.nodes.get(parcel.to);
      const message = decodeBody(parcel.body);
      if (node && message) node.controller.message(parcel.from, message);
    }
    return n;
  }

  /** Parcels bound for one peer, taken out of the queue. */
  holdFor(peer: PeerId): Parcel[] {
    const held = this.queue.filter((p) => p.to === peer);
    this.queue.splice(0, this.queue.length, ...this.queue.filter((p) => p.to !== peer));
    return held;
  }

  kinds(to?: PeerId): string[] {
    return this.queue.filter((p) => to === undefined || p.to === to).map((p) => (JSON.parse(p.body) as { kind: string }).kind);
  }
}
