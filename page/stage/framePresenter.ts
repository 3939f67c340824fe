// Shows the Stage's frames through a 2D canvas where the web view paints on the processor. Such
// a view repaints a changed WebGL canvas whole on every frame, in the page's process and again
// in the host's; a 2D canvas is repainted only where it was drawn on. So each frame is read back
// (only where it was redrawn, when the reader knows that) and compared with the picture on show,
// band by band, and only the box that changed in each band is put in.

/** Rows compared and put in as one box. */
export const BAND_ROWS = 64;

/** A box of the canvas in device pixels, rows from the top. */
export interface Box {
  x: number;
  y: number;
  width: number;
  height: number;
}

export interface PresentTarget {
  /** Gives the target this size when it has another, which clears it; answers whether it did. */
  fit(width: number, height: number): boolean;
  /** A blank picture of this size to keep what is on show in. */
  picture(width: number, height: number): ImageData;
  /** Puts `picture`'s box on show. */
  put(picture: ImageData, box: Box): void;
}

/**
 * What a read of the frame gave: a buffer holding the whole frame, or word that the buffer it
 * was given now holds the frame and differs from what it held before only within `changed`
 * (null: nowhere); null when there is no frame.
 */
export type Readback = Uint8Array | { readonly changed: Box | null } | null;

/**
 * The boxes in which `fresh` (rows from the bottom up) differs from `shown` (rows from the top
 * down), looking only within `within` (the whole frame when absent).
 */
export function changedBoxes(fresh: Uint32Array, shown: Uint32Array, width: number, height: number, within?: Box): Box[] {
  const boxes: Box[] = [];
  const from = within ? Math.max(0, within.x) : 0;
  const to = within ? Math.min(width, within.x + within.width) : width;
  const rows = within ? Math.min(height, within.y + within.height) : height;
  // Bands keep their places whatever is looked at, so the same change gives the same boxes.
  for (let top = within ? Math.max(0, within.y) : 0; top < rows; top = (Math.floor(top / BAND_ROWS) + 1) * BAND_ROWS) {
    const bottom = Math.min(rows, (Math.floor(top / BAND_ROWS) + 1) * BAND_ROWS);
    let left = width;
    let right = -1;
    let first = -1;
    let last = -1;
    for (let y = top; y < bottom; y++) {
      const a = (height - 1 - y) * width;
      const b = y * width;
      let x = from;
      while (x < to && fresh[a + x] === shown[b + x]) x++;
      if (x === to) continue;
      let end = to - 1;
      while (end > x && fresh[a + end] === shown[b + end]) end--;
      if (x < left) left = x;
      if (end > right) right = end;
      if (first < 0) first = y;
      last = y;
    }
    if (first >= 0) boxes.push({ x: left, y: first, width: right - left + 1, height: last - first + 1 });
  }
  return boxes;
}

/** Copies a box of `fresh` (rows from the bottom up) into `shown` (rows from the top down). */
function copyBox(fresh: Uint32Array, shown: Uint32Array, width: number, height: number, box: Box): void {
  for (let y = box.y; y < box.y + box.height; y++) {
    const from = (height - 1 - y) * width + box.x;
    shown.set(fresh.subarray(from, from + box.width), y * width + box.x);
  }
}

export class FramePresenter {
  /** The picture on show, rows from the top down; null when the canvas holds nothing known. */
  private picture: ImageData | null = null;
  /** The frame being read back, rows from the bottom up, as the renderer gives it. */
  private fresh: Uint8Array | null = null;

  constructor(private readonly target: PresentTarget) {}

  /**
   * Reads the frame just drawn, `width` × `height`, with `read` (given a buffer of the frame's
   * size, always the same one while the size holds) and shows what changed of it. Answers the
   * boxes put in.
   */
  present(width: number, height: number, read: (buffer: Uint8Array) => Readback): Box[] {
    if (this.target.fit(width, height)) this.picture = null;
    const bytes = width * height * 4;
    if (this.fresh?.length !== bytes) this.fresh = new Uint8Array(bytes);
    const answer = read(this.fresh);
    if (!answer) return [];
    const frame = answer instanceof Uint8Array ? answer : this.fresh;
    if (frame.length !== bytes) return [];
    if (frame !== this.fresh) this.fresh = frame;
    const within = answer instanceof Uint8Array ? undefined : answer.changed;
    const fresh = new Uint32Array(frame.buffer, frame.byteOffset, width * height);
    const known = this.picture?.width === width && this.picture.height === height;
    if (!known) this.picture = this.target.picture(width, height);
    else if (within === null) return [];
    const picture = this.picture!;
    const shown = new Uint32Array(picture.data.buffer, picture.data.byteOffset, width * height);
    const boxes = known ? changedBoxes(fresh, shown, width, height, within ?? undefined) : [{ x: 0, y: 0, width, height }];
    for (const box of boxes) {
      copyBox(fresh, shown, width, height, box);
      this.target.put(picture, box);
    }
    return boxes;
  }
}

/** A presenter onto a 2D canvas. */
export function canvasPresenter(canvas: HTMLCanvasElement): FramePresenter | null {
  const context = canvas.getContext('2d');
  if (!context) return null;
  return new FramePresenter({
    fit(width, height) {
      if (canvas.width === width && canvas.height === height) return false;
      canvas.width = width;
      canvas.height = height;
      return true;
    },
    picture: (width, height) => context.createImageData(width, height),
    put: (picture, box) => context.putImageData(picture, 0, 0, box.x, box.y, box.width, box.height),
  });
}
