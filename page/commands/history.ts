// The undo store. An entry holds the change records between the document before an edit and
// after it; a drag sends many commands under one join key, and they gather into one entry whose
// changes are worked out again from where the drag began. Only the entry still gathering keeps
// that document: one kept by every entry would keep, say, a list of thousands of drawings once
// for each drawing added to it.
import { sameValue } from '../model/sameValue';
import type { Change, Command, Document } from '../model/types';
import { applyCommand } from './apply';
import { changesBetween, putsFor, stateAt } from './changes';

export interface HistoryEntry {
  changes: readonly Change[];
  readonly join: string | null;
}

export interface RestorePlan {
  readonly command: Extract<Command, { type: 'restore' }>;
  /** Change records whose place now holds something other than what the entry left there. */
  readonly overwrites: readonly Change[];
}

export class History {
  doc: Document;
  private readonly undo: HistoryEntry[] = [];
  private readonly redo: HistoryEntry[] = [];
  /** The entry later edits with the same join key gather into, with the document before its first edit. */
  private open: { readonly entry: HistoryEntry; readonly start: Document } | null = null;
  /** Each entry's place in the order edits were made; dropped entries are forgotten. */
  private readonly made = new WeakMap<HistoryEntry, number>();
  private count = 0;

  constructor(doc: Document) {
    this.doc = doc;
  }

  get canUndo(): boolean {
    return this.undo.length > 0;
  }

  get canRedo(): boolean {
    return this.redo.length > 0;
  }

  /** Applies a command as one undo step; false when the drawing did not change. */
  dispatch(command: Command, join?: string | null): boolean {
    const before = this.doc;
    const after = applyCommand(before, command);
    if (after === before) return false;
    this.doc = after;
    // Only a stored view changed: taken as it is, never an undo step.
    if (changesBetween(before, after).length === 0) return false;
    this.record(before, after, join);
    return true;
  }

  record(before: Document, after: Document, join?: string | null): HistoryEntry | null {
    const key = join ?? null;
    const open = this.open;
    if (key !== null && open && open.entry.join === key && this.undo[this.undo.length - 1] === open.entry) {
      this.redo.length = 0;
      open.entry.changes = changesBetween(open.start, after);
      if (open.entry.changes.length > 0) return open.entry;
      // The gesture came back to where it began: nothing is left to undo.
      this.undo.pop();
      this.open = null;
      return null;
    }
    const changes = changesBetween(before, after);
    if (changes.length === 0) return null;
    this.redo.length = 0;
    const entry: HistoryEntry = { changes, join: key };
    this.undo.push(entry);
    this.made.set(entry, this.count++);
    this.open = { entry, start: before };
    return entry;
  }

  drop(entry: HistoryEntry): void {
    for (const stack of [this.undo, this.redo]) {
      const index = stack.indexOf(entry);
      if (index >= 0) stack.splice(index, 1);
    }
    if (this.open?.entry === entry) this.open = null;
    this.made.delete(entry);
  }

  /**
   * Puts an entry back onto one stack, in the order edits were made, wherever it is now (also
   * after a new edit cleared it from the redo stack): a session's undo or redo that never
   * happened. A dropped entry stays dropped.
   */
  restack(entry: HistoryEntry, onto: 'undo' | 'redo'): void {
    const order = this.made.get(entry);
    if (order === undefined) return;
    for (const stack of [this.undo, this.redo]) {
      const index = stack.indexOf(entry);
      if (index >= 0) stack.splice(index, 1);
    }
    if (this.open?.entry === entry) this.open = null;
    // The undo stack rises towards its top; the redo stack falls towards its top.
    const stack = onto === 'undo' ? this.undo : this.redo;
    const after = (other: HistoryEntry) => (this.made.get(other) ?? -1) > order;
    const at = onto === 'undo' ? stack.findIndex(after) : stack.findIndex((other) => !after(other));
    stack.splice(at < 0 ? stack.length : at, 0, entry);
  }

  adopt(doc: Document): void {
    this.doc = doc;
    this.open = null;
  }

  undoing(): RestorePlan | null {
    const entry = this.undo[this.undo.length - 1];
    return entry ? this.plan(entry, 'before', 'after') : null;
  }

  redoing(): RestorePlan | null {
    const entry = this.redo[this.redo.length - 1];
    return entry ? this.plan(entry, 'after', 'before') : null;
  }

  /** Moves the top undo entry onto the redo stack; answers it. */
  undone(): HistoryEntry | null {
    const entry = this.undo.pop();
    if (!entry) return null;
    this.redo.push(entry);
    if (this.open?.entry === entry) this.open = null;
    return entry;
  }

  /** Moves the top redo entry back onto the undo stack; answers it. */
  redone(): HistoryEntry | null {
    const entry = this.redo.pop();
    if (entry) this.undo.push(entry);
    return entry ?? null;
  }

  // A place counts as overwritten when it no longer holds what the entry left there. Undoing a
  // later step rebuilds the records around what it puts back, so equal members count as the same.
  private plan(entry: HistoryEntry, to: 'before' | 'after', left: 'before' | 'after'): RestorePlan {
    const overwrites = entry.changes.filter((change) => !sameValue(stateAt(this.doc, change), change[left]));
    return { command: { type: 'restore', puts: putsFor(entry.changes, to) }, overwrites };
  }
}
