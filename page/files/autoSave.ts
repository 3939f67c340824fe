// Auto-save: writes over the drawing's own file a few seconds after the last change.
export const autoSaveKey = 'kivo.autoSave';
export const autoSaveDelay = 4000;

// On unless the stored value is "0"; on when local storage cannot be read.
export function loadAutoSave(storage: Pick<Storage, 'getItem'> | undefined = globalThis.localStorage): boolean {
  try {
    return storage?.getItem(autoSaveKey) !== '0';
  } catch {
    return true;
  }
}

// A failure to store is ignored: the setting then lasts only for this run.
export function storeAutoSave(on: boolean, storage: Pick<Storage, 'setItem'> | undefined = globalThis.localStorage): void {
  try {
    storage?.setItem(autoSaveKey, on ? '1' : '0');
  } catch {
    // nothing to do
  }
}

export interface AutoSaveFacts {
  on: boolean;
  path: string | null;
  readOnly: boolean;
  dirty: boolean;
}

export interface AutoSaveHost {
  // The facts at the moment the timer fires.
  facts(): AutoSaveFacts;
  // True while a pointer gesture is under way on the Stage.
  busy(): boolean;
  write(path: string): Promise<void>;
}

// One pending auto-save at most. `changed` is called whenever the document version or the
// setting changes; it cancels what was pending and schedules anew when there is cause.
export class AutoSaver {
  private timer: ReturnType<typeof setTimeout> | null = null;

  constructor(private readonly host: AutoSaveHost, private readonly delay = autoSaveDelay) {}

  changed(): void {
    this.cancel();
    const { on, path, readOnly, dirty } = this.host.facts();
    if (!on || path === null || readOnly || !dirty) return;
    this.timer = setTimeout(() => this.fire(), this.delay);
  }

  cancel(): void {
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = null;
  }

  private fire(): void {
    this.timer = null;
    const { path, readOnly, dirty } = this.host.facts();
    // A gesture in progress skips this round; the change that ends it schedules the next.
    if (path === null || readOnly || !dirty || this.host.busy()) return;
    void this.host.write(path);
  }
}
