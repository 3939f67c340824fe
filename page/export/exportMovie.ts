// A video or a GIF: every frame of the range drawn and handed to the native export job, with
// one frame in flight, so the next frame draws while ffmpeg takes the last.
import type { Document } from '../model/types';
import { drawFrame, paperColour } from './drawFrame';
import { type ExportHost, pageHost, preparedRenderer } from './exportHost';

export type MovieKind = 'video' | 'gif';
export type OnProgress = (done: number, of: number) => void;

export interface MovieOptions {
  kind?: MovieKind;
  /** Leave the paper out: transparent wherever nothing is drawn. */
  clear?: boolean;
}

/** True when every frame was written, false when cancelled; rejects with the first failure. */
export async function exportMovie(
  doc: Document,
  from: number,
  to: number,
  path: string,
  onProgress: OnProgress,
  cancelled: () => boolean,
  options: MovieOptions = {},
  host: ExportHost = pageHost,
): Promise<boolean> {
  const kind = options.kind ?? 'video';
  const clear = options.clear === true;
  const { width, height, fps, background } = doc.settings;
  const paper = paperColour(doc, clear);
  const renderer = await preparedRenderer(host, doc);
  try {
    const buffers = [new Uint8Array(width * height * 4), new Uint8Array(width * height * 4)] as const;
    let audio: string | null = null;
    if (kind === 'video') {
      const wav = await host.mixdown(doc, from, to);
      if (wav) audio = await host.invoke<string>('export_audio', wav);
    }
    await host.invoke('start_export', { path, width, height, fpsNum: fps.num, fpsDen: fps.den, background, audio, kind, clear });

    // From here every path ends the job: finished, cancelled or failed.
    let inFlight: Promise<unknown> | null = null;
    const settle = async () => {
      const frame = inFlight;
      inFlight = null;
      if (frame) await frame;
    };
    const of = to - from + 1;
    try {
      for (let f = from; f <= to; f++) {
        if (cancelled()) {
          // A frame still in flight is not waited for: the native lock orders the two.
          await host.invoke('cancel_export');
          return false;
        }
        const buffer = drawFrame(renderer, doc, f, paper, buffers[(f - from) % 2]!);
        await settle();
        const sent = host.invoke('export_frame', buffer);
        sent.catch(() => undefined); // seen by `settle`, or ended with the job on cancel
        inFlight = sent;
        onProgress(f - from + 1, of);
      }
      await settle();
      await host.invoke('finish_export');
      return true;
    } catch (error) {
      await (inFlight as Promise<unknown> | null)?.catch(() => undefined);
      await host.invoke('cancel_export').catch(() => undefined);
      throw error;
    }
  } finally {
    renderer.dispose();
  }
}
