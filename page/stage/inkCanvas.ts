// The ink overlay: each pen sample drawn the moment it arrives, on a low-latency 2D canvas
// above the Stage's GPU canvas, until the committed stroke shows in the real frame.
import { colourChannels } from '../model/colour';

/** CSS colour text for #rrggbbaa (canvas colour parsing does not take 8-digit hex everywhere). */
export function cssColour(colour: string): string {
  const channels = colourChannels(colour);
  if (!channels) return 'rgba(0, 0, 0, 1)';
  const [r, g, b, a] = channels;
  return `rgba(${r}, ${g}, ${b}, ${a / 255})`;
}

export class InkCanvas {
  private readonly context: CanvasRenderingContext2D | null;
  private ratio = 1;
  private dirty = false;

  constructor(readonly canvas: HTMLCanvasElement) {
    // `desynchronized` lets the canvas reach the screen without waiting for the page's
    // compositing; where the web view ignores it the canvas still draws at once.
    this.context = canvas.getContext('2d', { desynchronized: true, alpha: true });
  }

  resize(width: number, height: number, ratio: number): void {
    this.ratio = ratio;
    const w = Math.max(1, Math.round(width * ratio));
    const h = Math.max(1, Math.round(height * ratio));
    if (this.canvas.width !== w || this.canvas.height !== h) {
      this.canvas.width = w;
      this.canvas.height = h;
      this.dirty = false;
    }
  }

  /** A round-capped segment from (x0, y0) to (x1, y1), widths in CSS pixels, drawn now. */
  segment(x0: number, y0: number, w0: number, x1: number, y1: number, w1: number, colour: string): void {
    const ctx = this.context;
    if (!ctx) return;
    const r = this.ratio;
    ctx.strokeStyle = colour;
    ctx.lineCap = 'round';
    ctx.lineJoin = 'round';
    ctx.lineWidth = Math.max(0.5, ((w0 + w1) / 2) * r);
    ctx.beginPath();
    ctx.moveTo(x0 * r, y0 * r);
    ctx.lineTo(x1 * r, y1 * r);
    ctx.stroke();
    this.dirty = true;
  }

  /** A dot: the first sample of a stroke shows before the pen moves. */
  dot(x: number, y: number, width: number, colour: string): void {
    const ctx = this.context;
    if (!ctx) return;
    const r = this.ratio;
    ctx.fillStyle = colour;
    ctx.beginPath();
    ctx.arc(x * r, y * r, Math.max(0.25, (width / 2) * r), 0, Math.PI * 2);
    ctx.fill();
    this.dirty = true;
  }

  clear(): void {
    if (!this.dirty || !this.context) return;
    this.context.clearRect(0, 0, this.canvas.width, this.canvas.height);
    this.dirty = false;
  }
}
