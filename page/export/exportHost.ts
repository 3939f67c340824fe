// What an export reaches outside the page's own code: native commands, files, sound and the
// GPU. Tests hand in their own.
import { invoke, type CommandArgs } from '../bridge/invoke';
import { writeFile } from '../files/fileFunctions';
import type { Document } from '../model/types';
import { CanvasRenderer } from '../render/CanvasRenderer';
import { mixdown } from '../sound/mixdown';
import type { FrameRenderer } from './drawFrame';

export interface ExportHost {
  invoke<T = unknown>(name: string, args?: CommandArgs): Promise<T>;
  writeFile(path: string, bytes: Uint8Array): Promise<void>;
  /** The soundtrack of frames `from` to `to`: 48 kHz stereo WAV, or null without sound there. */
  mixdown(doc: Document, from: number, to: number): Promise<Uint8Array | null>;
  /** A renderer of the document's size on a canvas that is never shown. */
  makeRenderer(width: number, height: number): FrameRenderer;
  /** A 2D canvas to encode pictures with. */
  makeCanvas(): HTMLCanvasElement;
}

export const pageHost: ExportHost = {
  invoke,
  writeFile,
  mixdown: (doc, from, to) => mixdown(doc, from, to),
  makeRenderer(width, height) {
    const renderer = new CanvasRenderer(document.createElement('canvas'), () => undefined);
    renderer.resize(width, height, 1);
    return renderer;
  },
  makeCanvas: () => document.createElement('canvas'),
};

/** A renderer of the document's size with all of its pictures prepared. */
export async function preparedRenderer(host: ExportHost, doc: Document): Promise<FrameRenderer> {
  const renderer = host.makeRenderer(doc.settings.width, doc.settings.height);
  try {
    await renderer.prepare(Object.values(doc.images));
  } catch (error) {
    renderer.dispose();
    throw error;
  }
  return renderer;
}
