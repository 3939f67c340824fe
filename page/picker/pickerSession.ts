// What the picker window does with the pointer and the keys: the loupe follows the pointer,
// a click sends the colour under it, and every finish drops the copy and closes the window.
import { colourHex } from './colourHex';
import { clientPoint, LOUPE_CENTRE, LOUPE_RADIUS, loupePixels, type LoupeState, screenPoint } from './loupe';
import type { PatchEntry } from './screen';

export interface PickerBridge {
  patch(x: number, y: number, radius: number): Promise<PatchEntry[]>;
  // Emits the colour-picked event to every window and waits for it.
  sendColour(colour: string): Promise<void>;
  drop(): Promise<void>;
  closeWindow(): Promise<void>;
  // The pointer on the desktop, in screen pixels.
  pointer(): Promise<{ x: number; y: number }>;
}

export interface PickerView {
  showLoupe(loupe: LoupeState, pixels: Uint8ClampedArray<ArrayBuffer>): void;
}

export interface PickerTiming {
  requestFrame(run: () => void): void;
  ratio(): number; // devicePixelRatio
}

export class PickerSession {
  private latest: { x: number; y: number } | null = null;
  private frameRequested = false;

  constructor(
    private readonly origin: { x: number; y: number },
    private readonly bridge: PickerBridge,
    private readonly view: PickerView,
    private readonly timing: PickerTiming,
  ) {}

  // Shows the loupe where the pointer already is: a window that opens under a still pointer gets
  // no pointer event until the pointer moves.
  async start(): Promise<void> {
    let at: { x: number; y: number };
    try {
      at = await this.bridge.pointer();
    } catch {
      return;
    }
    // A pointer event that came meanwhile is newer.
    if (this.latest) return;
    const p = clientPoint(this.origin, at, this.timing.ratio());
    this.move(p.x, p.y);
  }

  // At most one patch is asked for per animation frame, for the newest position.
  move(clientX: number, clientY: number): void {
    this.latest = { x: clientX, y: clientY };
    if (this.frameRequested) return;
    this.frameRequested = true;
    this.timing.requestFrame(() => void this.showAtLatest());
  }

  // Takes the pixel under the pointer, when it is inside the copy, and finishes.
  async press(clientX: number, clientY: number): Promise<void> {
    const at = screenPoint(this.origin, { x: clientX, y: clientY }, this.timing.ratio());
    let colour: number | undefined;
    try {
      const [entry] = await this.bridge.patch(at.x, at.y, 0);
      if (typeof entry === 'number') colour = entry;
    } catch {
      // No colour to send; the window still closes.
    }
    await this.finish(colour);
  }

  // Sends the colour when there is one, then drops the copy and closes the window. A failed
  // step never keeps the full-screen window open.
  async finish(colour?: number): Promise<void> {
    if (colour !== undefined) await this.bridge.sendColour(colourHex(colour)).catch(() => undefined);
    await this.bridge.drop().catch(() => undefined);
    await this.bridge.closeWindow().catch(() => undefined);
  }

  private async showAtLatest(): Promise<void> {
    // Cleared before the answer is awaited: answers may overlap, each is shown as it comes.
    this.frameRequested = false;
    const p = this.latest;
    if (!p) return;
    const at = screenPoint(this.origin, p, this.timing.ratio());
    let entries: PatchEntry[];
    try {
      entries = await this.bridge.patch(at.x, at.y, LOUPE_RADIUS);
    } catch {
      return;
    }
    const centre = entries[LOUPE_CENTRE];
    if (typeof centre !== 'number') return;
    this.view.showLoupe({ x: p.x, y: p.y, colour: centre }, loupePixels(entries));
  }
}
