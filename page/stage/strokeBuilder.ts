// Turns the samples of one brush gesture into a stroke element: x, y, width and time per
// sample, and for pens the pressure, azimuth and altitude beside them.
import type { Colour, Id, Stroke } from '../model/types';
import type { PenSample } from './penSample';

/** The narrowest a pen line gets at the lightest touch, as a share of the brush size. */
export const MIN_WIDTH_SHARE = 0.1;

export interface StrokeOptions {
  /** The brush size: the width of a line at full pressure, document units. */
  readonly size: number;
  readonly colour: Colour;
  /** A pen reports pressure and tilt; a mouse or a finger draws at the full size. */
  readonly pen: boolean;
}

export class StrokeBuilder {
  private points: number[] = [];
  private penData: number[] = [];
  private startTime = 0;

  constructor(readonly options: StrokeOptions) {}

  get count(): number {
    return this.points.length / 4;
  }

  /** The width a sample draws with. */
  widthOf(sample: PenSample): number {
    const size = Math.max(0, this.options.size);
    if (!this.options.pen) return size;
    const pressure = Math.min(1, Math.max(0, Number.isFinite(sample.pressure) ? sample.pressure : 0));
    return size * (MIN_WIDTH_SHARE + (1 - MIN_WIDTH_SHARE) * pressure);
  }

  /**
   * Adds a sample. A sample at the very point of the one before adds nothing to the line's
   * path, so it only widens that sample when it presses harder. Samples that are not finite
   * numbers are left out. Answers whether the line gained a sample.
   */
  add(sample: PenSample): boolean {
    if (!Number.isFinite(sample.x) || !Number.isFinite(sample.y)) return false;
    const n = this.count;
    const width = this.widthOf(sample);
    if (n === 0) this.startTime = Number.isFinite(sample.time) ? sample.time : 0;
    if (n > 0) {
      const i = (n - 1) * 4;
      if (this.points[i] === sample.x && this.points[i + 1] === sample.y) {
        if (width > this.points[i + 2]!) {
          this.points[i + 2] = width;
          if (this.options.pen) this.penData[(n - 1) * 3] = sample.pressure;
        }
        return false;
      }
    }
    const lastTime = n > 0 ? this.points[(n - 1) * 4 + 3]! : 0;
    const time = Number.isFinite(sample.time) ? Math.max(lastTime, sample.time - this.startTime) : lastTime;
    this.points.push(sample.x, sample.y, width, time);
    if (this.options.pen) {
      this.penData.push(sample.pressure, sample.azimuth ?? 0, sample.altitude ?? Math.PI / 2);
    }
    return true;
  }

  /** The finished stroke, or null when no sample was taken. */
  finish(id: Id): Stroke | null {
    if (this.count === 0) return null;
    const stroke: Stroke = {
      type: 'stroke',
      id,
      points: new Float32Array(this.points),
      ...(this.options.pen ? { pen: new Float32Array(this.penData) } : {}),
      style: { color: this.options.colour, widthScale: 1 },
    };
    return stroke;
  }
}
