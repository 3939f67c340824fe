// The main window's file actions: New, Open, Save, Save As, opening a given path, and what
// loading a drawing resets. They decide when the history is replaced, which file the drawing
// belongs to, and whether it may be written.
import type { MessageKind } from '../bridge/dialogs';
import { errorText } from '../bridge/errorText';
import type { Document } from '../model/types';

export interface FileState {
  // The document last loaded or written: the drawing is unsaved while the history holds another.
  savedDoc: Document;
  path: string | null;
  // A file of a later schema: shown, never written.
  readOnly: boolean;
}

export const NEWER_FILE_READ_ONLY =
  'This file was made by a newer version of Kivo. It opens read-only: saving could lose its newer data.';
export const NEWER_FILE_NOT_SAVED = "This file was made by a newer version of Kivo and can't be saved by this version.";
export const SAVE_FAILED = "Kivo couldn't save the file. Your previous copy is unchanged.";
export const OPEN_FAILED = "Kivo couldn't open this file: ";

// The file functions, dialogs and container the actions use.
export interface FileIo {
  readFile(path: string): Promise<Uint8Array>;
  writeFile(path: string, bytes: Uint8Array): Promise<void>;
  askOpenPath(): Promise<string | null>;
  askSavePath(currentPath: string | null): Promise<string | null>;
  message(text: string, options: { title?: string; kind?: MessageKind }): Promise<void>;
  packDocument(doc: Document, appVersion: string): Uint8Array;
  unpackDocument(bytes: Uint8Array): { doc: Document; readOnly: boolean };
  // True for the error type of damaged or unreadable document files.
  isFileError(error: unknown): boolean;
  hasScenes(doc: Document): boolean;
}

// The main window's side of loading and saving.
export interface FileHost {
  // The history's current document.
  doc(): Document;
  fileState(): FileState;
  setFileState(state: FileState): void;
  appVersion(): string;
  isDirty(): boolean;
  askDiscard(): Promise<boolean>;
  refuseIfGuest(): boolean;
  startDocument(): Document;
  storeSceneView(): void;
  rerender(): void;
  // A new history with empty undo and redo stacks on the document.
  replaceHistory(doc: Document): void;
  // Trace settings and placement back to their defaults, the master timeline open, no instance chosen.
  resetEditing(): void;
  snapshotToPlayer(): void;
  fitStage(): void;
  enterSceneAt(frame: number): void;
}

export class FileActions {
  constructor(private readonly host: FileHost, private readonly io: FileIo) {}

  loadDrawing(doc: Document, path: string | null, readOnly: boolean): void {
    const host = this.host;
    host.replaceHistory(doc);
    host.setFileState({ savedDoc: doc, path, readOnly });
    host.resetEditing();
    host.snapshotToPlayer();
    host.rerender();
    host.fitStage();
    if (this.io.hasScenes(doc)) host.enterSceneAt(0);
  }

  async newDrawing(): Promise<void> {
    if (this.host.refuseIfGuest()) return;
    if (this.host.isDirty() && !(await this.host.askDiscard())) return;
    this.loadDrawing(this.host.startDocument(), null, false);
  }

  async openDrawing(): Promise<void> {
    if (this.host.isDirty() && !(await this.host.askDiscard())) return;
    const path = await this.io.askOpenPath();
    if (path === null) return;
    await this.openDrawingAt(path);
  }

  async openDrawingAt(path: string): Promise<void> {
    if (this.host.refuseIfGuest()) return;
    let opened: { doc: Document; readOnly: boolean };
    try {
      opened = this.io.unpackDocument(await this.io.readFile(path));
    } catch (error) {
      // Nothing is loaded: the current drawing, its history and its file stay as they were.
      const text = this.io.isFileError(error) ? errorText(error) : OPEN_FAILED + errorText(error);
      await this.io.message(text, { title: 'Kivo', kind: 'error' });
      return;
    }
    this.loadDrawing(opened.doc, path, opened.readOnly);
    if (opened.readOnly) await this.io.message(NEWER_FILE_READ_ONLY, { title: 'Kivo', kind: 'info' });
  }

  async saveDrawing(): Promise<void> {
    const { path, readOnly } = this.host.fileState();
    if (path !== null && !readOnly) await this.writeDrawing(path);
    else await this.saveDrawingAs();
  }

  async saveDrawingAs(): Promise<void> {
    const { path, readOnly } = this.host.fileState();
    if (readOnly) {
      await this.io.message(NEWER_FILE_NOT_SAVED, { title: 'Kivo' });
      return;
    }
    const chosen = await this.io.askSavePath(path);
    if (chosen === null) return;
    await this.writeDrawing(chosen);
  }

  // Writes the history's document as it is now; changes made while the write is under way
  // stay unsaved.
  async writeDrawing(path: string): Promise<void> {
    this.host.storeSceneView();
    const doc = this.host.doc();
    try {
      await this.io.writeFile(path, this.io.packDocument(doc, this.host.appVersion()));
    } catch (error) {
      await this.io.message(`${SAVE_FAILED}\n\n${errorText(error)}`, { title: 'Kivo', kind: 'error' });
      return;
    }
    this.host.setFileState({ savedDoc: doc, path, readOnly: false });
    this.host.rerender();
  }
}
