// The main window's one toast line: a message shows until 3000 ms after the last one.
export const TOAST_TIME = 3000;

export class Toaster {
  private text: string | null = null;
  private timer: ReturnType<typeof setTimeout> | null = null;

  constructor(private readonly changed: (text: string | null) => void, private readonly time = TOAST_TIME) {}

  current(): string | null {
    return this.text;
  }

  show(text: string): void {
    if (this.timer !== null) clearTimeout(this.timer);
    this.text = text;
    this.changed(text);
    this.timer = setTimeout(() => {
      this.timer = null;
      this.text = null;
      this.changed(null);
    }, this.time);
  }

  dispose(): void {
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = null;
  }
}
