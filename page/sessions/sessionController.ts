// The main window's side of a shared session: it starts, joins and ends sessions, handles every
// message and event, routes edits, undos and redos through the host's ledger or the guest's
// mirror, keeps a guest's undo history in line with what the host accepted, and shows where the
// others are. Message handlers read this object's fields, which always hold the latest values,
// never a rendered copy: messages arrive between renders.
import type { History, HistoryEntry, RestorePlan } from '../commands';
import { applyCommand } from '../commands';
import { scopedDocument } from '../model/scope';
import type { Command, Document, Id } from '../model/types';
import { applyAndFit } from './applyAndFit';
import { Coalescer } from './coalescer';
import { decideProposal, hearChecked } from './hostDecision';
import { peerCursorVisible } from './peerCursorVisible';
import { loadSessionName, PEER_COLOURS, pickPeerColour, sessionName, storeSessionName, withoutPeer } from './people';
import { RetimeLedger } from './retimeLedger';
import { type HearResult, SessionMirror } from './sessionMirror';
import { asSent } from './wireValues';
import {
  type HostingInfo,
  type MessageOf,
  NO_PRESENCE,
  type PeerCursor,
  type PeerId,
  type PeerPlaces,
  type Person,
  type Presence,
  type SessionMessage,
  type SessionState,
} from './types';

export const GUEST_CANNOT_LOAD = "This is the host's drawing. Leave the Kivos session to open or start another.";
export const LOST_UNDO = 'Your undo could not be made: someone else changed that part at the same moment.';
export const LOST_EDIT = 'One of your edits could not be made: someone else changed that part at the same moment.';
export const SYMBOL_REMOVED = 'The symbol you were in was removed by someone else.';
export const OUT_OF_STEP = "An edit from the host could not be made here, so the host's drawing is being fetched again.";
export const badDrawingToast = (why: string) => `Left the Kivos session: the host's drawing cannot be opened here. ${why}`;
export const PRESENCE_PERIOD = 50;
export const REDRAW_PERIOD = 200;

export type UndoOrRedo = 'undo' | 'redo';

export function cannotToast(which: UndoOrRedo): string {
  return `That cannot be ${which === 'undo' ? 'undone' : 'redone'} now: what it changed has moved or gone since.`;
}

export function overwriteQuestion(which: UndoOrRedo): { text: string; okLabel: string } {
  const word = which === 'undo' ? 'Undo' : 'Redo';
  return {
    text: `Someone else has changed this since you did it. ${word} it anyway? What they did to it will be lost.`,
    okLabel: `${word} anyway`,
  };
}

/** The native session half, as the page's client reaches it. */
export interface SessionLink {
  hostSession(): Promise<HostingInfo>;
  joinSession(code: string): Promise<PeerId>;
  sendToSession(message: SessionMessage, to?: PeerId): Promise<void>;
  leaveSession(): Promise<void>;
}

/** What the session needs of the main window. */
export interface SessionWindow {
  history(): History;
  frame(): number;
  openSymbolId(): Id | null;
  toast(text: string): void;
  /** Raises the document version and re-renders. */
  rerender(): void;
  /** Re-renders without a change of the document. */
  changed(): void;
  fitScenesNow(): void;
  commandToPlayer(command: Command): void;
  snapshotToPlayer(): void;
  /** Loads a drawing as a new one without a path, not read-only. */
  loadDrawing(doc: Document): void;
  /** Back to the master with no instance chosen. */
  leaveScope(): void;
  showOthers(cursors: PeerCursor[]): void;
  /** The warning question titled "Kivo". */
  ask(text: string, okLabel: string): Promise<boolean>;
}

const FIT: Command = { type: 'fitScenes' };

function sameCursors(a: readonly PeerCursor[], b: readonly PeerCursor[]): boolean {
  return (
    a.length === b.length &&
    a.every((c, i) => {
      const d = b[i]!;
      return c.peer === d.peer && c.name === d.name && c.colour === d.colour && c.x === d.x && c.y === d.y;
    })
  );
}

export class SessionController {
  session: SessionState | null = null;
  people: Person[] = [];
  name: string;
  /** Raised when the peers' places are worth showing again. */
  redraws = 0;
  readonly presences = new Map<PeerId, Presence>();
  own: Presence = NO_PRESENCE;
  ledger: RetimeLedger | null = null;
  mirror: SessionMirror | null = null;
  readonly proposalEntries = new Map<number, HistoryEntry>();
  /** Proposal number → the undo or redo it proposes and the entry it moved. */
  readonly undoProposals = new Map<number, { readonly which: UndoOrRedo; readonly entry: HistoryEntry }>();
  private readonly presenceTimer = new Coalescer(PRESENCE_PERIOD, () => this.sendPresence());
  /** Per guest: its presence goes on to the others at most once a period, the latest one. */
  private readonly relayTimers = new Map<PeerId, Coalescer>();
  /** The cursors the Stage was last handed: each hand-over makes it draw again. */
  private shownCursors: readonly PeerCursor[] = [];
  private readonly redrawTimer = new Coalescer(REDRAW_PERIOD, () => {
    this.redraws++;
    this.window.changed();
  });

  constructor(
    private readonly window: SessionWindow,
    private readonly link: SessionLink,
    storage?: Storage,
  ) {
    this.name = loadSessionName(storage);
    this.storage = storage;
  }

  private readonly storage: Storage | undefined;

  get isGuest(): boolean {
    return this.session?.role === 'guest';
  }

  get isHost(): boolean {
    return this.session?.role === 'host';
  }

  // ---- Starting and ending -----------------------------------------------------------------

  async startHosting(): Promise<void> {
    const hosting = await this.link.hostSession();
    this.ledger = new RetimeLedger();
    this.session = { role: 'host', me: 0, hosting };
    this.people = [{ peer: 0, name: sessionName(this.name), colour: PEER_COLOURS[0] }];
    this.window.changed();
    this.placeChanged();
  }

  async joinWithCode(code: string): Promise<void> {
    const me = await this.link.joinSession(code);
    this.session = { role: 'guest', me };
    this.window.changed();
    try {
      await this.link.sendToSession({ kind: 'hello', name: sessionName(this.name) });
    } finally {
      this.placeChanged();
    }
  }

  stopSession(): void {
    void this.link.leaveSession().catch(() => undefined);
    this.forgetSession();
  }

  forgetSession(): void {
    this.mirror = null;
    this.ledger = null;
    this.undoProposals.clear();
    this.proposalEntries.clear();
    this.presences.clear();
    this.shownCursors = [];
    this.window.showOthers([]);
    this.session = null;
    this.people = [];
    this.window.changed();
  }

  setSessionName(name: string): void {
    this.name = name;
    storeSessionName(name, this.storage);
    this.window.changed();
  }

  /** Answers true, with a toast, while this window is a guest: the drawing is the host's. */
  refuseIfGuest(): boolean {
    if (!this.isGuest) return false;
    this.window.toast(GUEST_CANNOT_LOAD);
    return true;
  }

  /** The host loaded or started a drawing: every guest gets it in place of theirs. */
  drawingLoaded(): void {
    if (!this.isHost) return;
    this.send({ kind: 'drawing', doc: this.window.history().doc, at: this.ledger?.now ?? 0 });
  }

  // ---- Events ------------------------------------------------------------------------------

  message(from: PeerId, message: SessionMessage): void {
    if (this.isHost) this.hostHears(from, message);
    else if (this.isGuest) this.guestHears(message);
  }

  left(peer: PeerId): void {
    if (!this.isHost) return;
    const gone = this.people.find((person) => person.peer === peer);
    this.people = withoutPeer(this.people, peer);
    this.send({ kind: 'people', here: this.people });
    if (gone) this.window.toast(`${gone.name} left.`);
    this.peopleChanged();
  }

  closed(reason: string): void {
    if (!this.isGuest) return;
    // The native side keeps the ended session until the next host, join or leave.
    this.forgetSession();
    this.window.toast(`Kivos ended: ${reason}.`);
  }

  private send(message: SessionMessage, to?: PeerId): void {
    void this.link.sendToSession(message, to).catch(() => undefined);
  }

  hostHears(from: PeerId, message: SessionMessage): void {
    switch (message.kind) {
      case 'presence':
        this.presences.set(from, message.at);
        this.relayPresenceSoon(from);
        this.peersMoved();
        return;
      case 'hello': {
        const others = withoutPeer(this.people, from);
        this.people = [...others, { peer: from, name: sessionName(message.name), colour: pickPeerColour(others) }];
        this.send({ kind: 'people', here: this.people });
        this.send({ kind: 'drawing', doc: this.window.history().doc, at: this.ledger?.now ?? 0 }, from);
        this.send({ kind: 'presence', by: 0, at: this.own }, from);
        for (const [peer, at] of this.presences) if (peer !== from) this.send({ kind: 'presence', by: peer, at }, from);
        this.peopleChanged();
        return;
      }
      case 'propose':
        this.decide(from, message);
        return;
      default:
        return;
    }
  }

  private decide(from: PeerId, proposal: MessageOf<'propose'>): void {
    if (!this.ledger) return;
    const history = this.window.history();
    const before = history.doc;
    const decision = decideProposal(this.ledger, before, proposal.command, from, proposal.heard);
    if (!decision.applied) {
      this.send({ kind: 'refused', id: proposal.id, why: decision.why }, from);
      return;
    }
    history.adopt(decision.doc);
    this.send({ kind: 'command', by: from, id: proposal.id, command: proposal.command, at: decision.at });
    if (decision.doc === before) return;
    this.window.commandToPlayer(proposal.command);
    this.window.commandToPlayer(FIT);
    this.window.rerender();
    this.checkScopeSymbol();
  }

  guestHears(message: SessionMessage): void {
    const me = this.session?.me;
    switch (message.kind) {
      case 'people':
        this.people = [...message.here];
        this.peopleChanged();
        return;
      case 'presence':
        if (message.by === undefined || message.by === me) return;
        this.presences.set(message.by, message.at);
        this.peersMoved();
        return;
      case 'drawing':
        this.undoProposals.clear();
        this.proposalEntries.clear();
        if (this.mirror) this.mirror.reset(message.doc, message.at);
        else this.mirror = new SessionMirror(message.doc, message.at);
        this.window.loadDrawing(message.doc);
        return;
      case 'badDrawing':
        // Fetching it again would bring the same drawing: there is no document to share.
        this.stopSession();
        this.window.toast(badDrawingToast(message.why));
        return;
      default:
        break;
    }
    const mirror = this.mirror;
    if (!mirror) return; // nothing is taken in before the first drawing
    let result: HearResult | null;
    if (message.kind === 'command') {
      const own = message.by === me ? message.id : undefined;
      result = own === undefined ? null : mirror.hearOwnFirst(message.command, message.at, own);
      if (!result) {
        const verdict = hearChecked(mirror, message.command, message.at, own);
        result = verdict.taken ? verdict.result : null;
      }
    } else if (message.kind === 'refused') {
      result = this.mirrored(() => mirror.refused(message.id));
      if (!result) return; // the drawing is being fetched again
    } else {
      return;
    }
    if (!result) {
      this.resync();
      return;
    }
    this.settleLost(result.lost, result.dropped);
    if (message.id !== undefined && (message.kind === 'refused' || message.by === me)) {
      // Settled either way; a refusal of a proposal a replay dropped has nothing left to undo.
      this.undoProposals.delete(message.id);
      this.proposalEntries.delete(message.id);
    }
    if (result.shift === 'none') return;
    const history = this.window.history();
    history.adopt(mirror.doc);
    if (result.shift === 'one' && message.kind === 'command') {
      this.window.commandToPlayer(message.command);
      this.window.commandToPlayer(FIT);
    } else {
      this.window.snapshotToPlayer();
    }
    this.window.rerender();
    this.checkScopeSymbol();
  }

  /**
   * The host applied a command this guest cannot take in: from here on the two drawings would
   * differ. Saying hello again makes the host send its drawing, as to a newcomer; until it
   * arrives nothing is taken in or proposed.
   */
  private resync(): void {
    this.mirror = null;
    this.undoProposals.clear();
    this.proposalEntries.clear();
    this.window.toast(OUT_OF_STEP);
    this.send({ kind: 'hello', name: sessionName(this.name) });
  }

  /**
   * Takes out of the history what never happened: lost proposals (the user is told) and those
   * a replay dropped (not told). A lost edit's entry goes; a lost undo or redo puts back exactly
   * the entry it had moved.
   */
  private settleLost(lost: readonly number[], dropped: readonly number[]): void {
    const history = this.window.history();
    let undos = 0;
    for (const id of [...lost, ...dropped]) {
      const entry = this.proposalEntries.get(id);
      this.proposalEntries.delete(id);
      // A gesture's entry (it has a join key) holds more than the lost step: it stays.
      if (entry && entry.join === null) history.drop(entry);
      const step = this.undoProposals.get(id);
      if (step === undefined) continue;
      this.undoProposals.delete(id);
      if (lost.includes(id)) undos++;
      history.restack(step.entry, step.which);
    }
    if (lost.length > 0) this.window.toast(undos > 0 ? LOST_UNDO : LOST_EDIT);
  }

  /** Leaves a symbol that someone else removed. */
  checkScopeSymbol(): void {
    const open = this.window.openSymbolId();
    if (open === null || Object.hasOwn(this.window.history().doc.library, open)) return;
    this.window.leaveScope();
    this.window.toast(SYMBOL_REMOVED);
  }

  // ---- Edits, undo and redo ----------------------------------------------------------------

  /**
   * The session's branch of the main window's `dispatch`: whether the command was applied, or
   * null outside a session.
   */
  dispatch(own: Command, joinKey?: string): boolean | null {
    if (!this.isGuest && !this.isHost) return null;
    const command = asSent(own);
    if (this.isGuest) return this.propose(command, joinKey);
    const history = this.window.history();
    const before = history.doc;
    const applied = history.dispatch(command, joinKey);
    if (history.doc !== before) {
      this.window.commandToPlayer(command);
      this.window.fitScenesNow();
    }
    if (applied && this.ledger) this.send({ kind: 'command', by: 0, command, at: this.ledger.applied(command, 0) });
    if (history.doc !== before) this.window.rerender();
    return applied;
  }

  private propose(command: Command, joinKey?: string): boolean {
    const mirror = this.mirror;
    if (!mirror) return false;
    const heard = mirror.heard;
    const before = mirror.doc;
    const id = mirror.propose(command);
    if (id === null) return false;
    // Sent first: what stays on this side can follow while it travels.
    this.send({ kind: 'propose', id, command, heard });
    const history = this.window.history();
    const entry = history.record(before, mirror.doc, joinKey);
    if (entry) this.proposalEntries.set(id, entry);
    history.doc = mirror.doc;
    this.window.commandToPlayer(command);
    this.window.commandToPlayer(FIT);
    this.window.rerender();
    return true;
  }

  /** A change of the stored view: never sent, kept on this side only. Answers the new document. */
  keepView(doc: Document, command: Command): Document {
    const mirror = this.isGuest ? this.mirror : null;
    // The host's drawing is made first: that may find this guest out of step.
    if (!mirror || this.mirrored(() => mirror.confirmed) === null) return applyCommand(doc, command);
    mirror.keep(command);
    return mirror.doc;
  }

  /**
   * Runs a step of the mirror that may find this guest out of step with the host (it then
   * throws, leaving the mirror as it was): null, and the drawing fetched again, when it does.
   */
  private mirrored<T>(step: () => T): T | null {
    try {
      return step();
    } catch {
      this.resync();
      return null;
    }
  }

  private plan(which: UndoOrRedo): RestorePlan | null {
    const history = this.window.history();
    if (this.isGuest && this.mirror) history.doc = this.mirror.doc;
    const plan = which === 'undo' ? history.undoing() : history.redoing();
    return plan && (this.isHost || this.isGuest) ? { ...plan, command: asSent(plan.command) } : plan;
  }

  /** Undo or redo, in a session or outside one. */
  async undoRedo(which: UndoOrRedo): Promise<void> {
    if (this.isGuest && !this.mirror) return;
    let plan = this.plan(which);
    if (!plan) return;
    if (this.session && plan.overwrites.length > 0) {
      const question = overwriteQuestion(which);
      if (!(await this.window.ask(question.text, question.okLabel))) return;
      // The drawing may have changed while the question was open.
      if (this.isGuest && !this.mirror) return;
      plan = this.plan(which);
      if (!plan) return;
    }
    const history = this.window.history();
    const move = () => (which === 'undo' ? history.undone() : history.redone());
    const mirror = this.isGuest ? this.mirror : null;
    if (mirror) {
      let after: Document;
      try {
        after = applyAndFit(mirror.doc, plan.command);
      } catch {
        this.window.toast(cannotToast(which));
        return;
      }
      if (after === mirror.doc) {
        move();
        this.window.rerender();
        return;
      }
      const heard = mirror.heard;
      const id = mirror.propose(plan.command);
      if (id === null) {
        this.window.toast(cannotToast(which));
        return;
      }
      const entry = move();
      if (entry) this.undoProposals.set(id, { which, entry });
      history.doc = mirror.doc;
      this.window.commandToPlayer(plan.command);
      this.window.commandToPlayer(FIT);
      this.send({ kind: 'propose', id, command: plan.command, heard });
      this.window.rerender();
      return;
    }
    let after: Document;
    try {
      after = applyCommand(history.doc, plan.command);
    } catch {
      this.window.toast(cannotToast(which));
      return;
    }
    history.doc = after;
    move();
    this.window.fitScenesNow();
    if (this.isHost && this.ledger) this.send({ kind: 'command', by: 0, command: plan.command, at: this.ledger.applied(plan.command, 0) });
    this.window.snapshotToPlayer();
    this.window.rerender();
  }

  // ---- Presence ----------------------------------------------------------------------------

  /** The Stage's hover report: the document point under the pointer, or null when it left. */
  notePointer(point: readonly [number, number] | null): void {
    if (point) {
      this.own = { ...this.own, x: point[0], y: point[1], on: true };
    } else {
      if (!this.own.on) return;
      this.own = { ...this.own, on: false };
    }
    if (this.session) this.presenceTimer.request();
  }

  /** The own frame or scope changed, or a session started. */
  placeChanged(): void {
    this.own = { ...this.own, frame: this.window.frame(), scope: this.window.openSymbolId() };
    if (!this.session) return;
    this.presenceTimer.request();
    this.showPeerCursors();
  }

  private relayPresenceSoon(peer: PeerId): void {
    let timer = this.relayTimers.get(peer);
    if (!timer) {
      timer = new Coalescer(PRESENCE_PERIOD, () => {
        this.relayTimers.delete(peer);
        const at = this.presences.get(peer);
        if (this.isHost && at) this.send({ kind: 'presence', by: peer, at });
      });
      this.relayTimers.set(peer, timer);
    }
    timer.request();
  }

  private sendPresence(): void {
    if (!this.session) return;
    this.send(this.isHost ? { kind: 'presence', by: 0, at: this.own } : { kind: 'presence', at: this.own });
  }

  private listed(peer: PeerId): Person | undefined {
    return this.people.find((person) => person.peer === peer);
  }

  peersMoved(): void {
    this.showPeerCursors();
    this.redrawTimer.request();
  }

  private peopleChanged(): void {
    for (const peer of [...this.presences.keys()]) if (!this.listed(peer)) this.presences.delete(peer);
    this.showPeerCursors();
    this.redraws++;
    this.window.changed();
  }

  showPeerCursors(): void {
    if (!this.session) return;
    const scope = this.window.openSymbolId();
    const frame = this.window.frame();
    const scoped = scopedDocument(this.window.history().doc, scope);
    const cursors: PeerCursor[] = [];
    for (const [peer, at] of this.presences) {
      const person = this.listed(peer);
      if (!person || !at.on || at.scope !== scope || !peerCursorVisible(scoped, frame, at.frame)) continue;
      cursors.push({ peer, name: person.name, colour: person.colour, x: at.x, y: at.y });
    }
    // Every edit asks again; the Stage hears only of a change.
    if (sameCursors(cursors, this.shownCursors)) return;
    this.shownCursors = cursors;
    this.window.showOthers(cursors);
  }

  /** The timeline's marks of the others and the pop-up's place texts. */
  peerPlaces(): PeerPlaces {
    const scope = this.window.openSymbolId();
    const library = this.window.history().doc.library;
    const frames: { frame: number; colour: string }[] = [];
    const where = new Map<PeerId, string>();
    for (const [peer, at] of this.presences) {
      const person = this.listed(peer);
      if (!person) continue;
      if (at.scope === scope) {
        frames.push({ frame: at.frame, colour: person.colour });
        where.set(peer, `frame ${at.frame + 1}`);
      } else {
        const symbol = at.scope !== null && Object.hasOwn(library, at.scope) ? library[at.scope] : undefined;
        where.set(peer, symbol ? `in ${symbol.name}` : 'on the master');
      }
    }
    return { frames, where };
  }
}
