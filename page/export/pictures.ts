// PNG pictures of frames: one frame, or a numbered sequence, written through the page's file
// writer. No native export job is involved.
import type { Document } from '../model/types';
import { drawFrame, type FrameRenderer, paperColour } from './drawFrame';
import { type ExportHost, pageHost, preparedRenderer } from './exportHost';
import type { OnProgress } from './exportMovie';

export const NO_IMAGE = 'Kivo could not make an image to write.';
export const NO_ENCODING = 'Kivo could not encode the image.';

/** Rows from the bottom up (as the GPU reads them) turned into rows from the top down. */
export function flipRows(bottomUp: Uint8Array, width: number, height: number): Uint8ClampedArray<ArrayBuffer> {
  const row = width * 4;
  const out = new Uint8ClampedArray(row * height);
  for (let y = 0; y < height; y++) out.set(bottomUp.subarray((height - 1 - y) * row, (height - y) * row), y * row);
  return out;
}

/** The PNG bytes of one frame. */
export async function renderFramePng(
  renderer: FrameRenderer,
  canvas: HTMLCanvasElement,
  doc: Document,
  frame: number,
  clear: boolean,
): Promise<Uint8Array> {
  const { width, height } = doc.settings;
  const pixels = drawFrame(renderer, doc, frame, paperColour(doc, clear), new Uint8Array(width * height * 4));
  const picture = flipRows(pixels, width, height);
  canvas.width = width;
  canvas.height = height;
  const context = canvas.getContext('2d');
  if (!context) throw new Error(NO_IMAGE);
  context.putImageData(new ImageData(picture, width, height), 0, 0);
  const blob = await new Promise<Blob | null>((done) => canvas.toBlob(done, 'image/png'));
  if (!blob) throw new Error(NO_ENCODING);
  return new Uint8Array(await blob.arrayBuffer());
}

/** Writes the PNG of one frame at `path`. */
export async function exportImage(doc: Document, frame: number, path: string, clear: boolean, host: ExportHost = pageHost): Promise<void> {
  const canvas = host.makeCanvas();
  const renderer = await preparedRenderer(host, doc);
  try {
    await host.writeFile(path, await renderFramePng(renderer, canvas, doc, frame, clear));
  } finally {
    renderer.dispose();
  }
}

/** The name of picture `n` (from 1) of a sequence of `count`: at least four digits. */
export function pictureName(folder: string, prefix: string, n: number, count: number): string {
  const digits = Math.max(4, String(count).length);
  return `${folder}/${prefix}${String(n).padStart(digits, '0')}.png`;
}

/** True when every picture was written, false when cancelled (pictures written stay). */
export async function exportFrames(
  doc: Document,
  from: number,
  to: number,
  folder: string,
  prefix: string,
  clear: boolean,
  onProgress: OnProgress,
  cancelled: () => boolean,
  host: ExportHost = pageHost,
): Promise<boolean> {
  const canvas = host.makeCanvas();
  const renderer = await preparedRenderer(host, doc);
  try {
    const of = to - from + 1;
    for (let f = from; f <= to; f++) {
      if (cancelled()) return false;
      const bytes = await renderFramePng(renderer, canvas, doc, f, clear);
      await host.writeFile(pictureName(folder, prefix, f - from + 1, of), bytes);
      onProgress(f - from + 1, of);
    }
    return true;
  } finally {
    renderer.dispose();
  }
}
