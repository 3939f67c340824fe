// The export dialog: the kind, the range and the background, then the destination, the
// progress with a way to cancel, and the result.
import { useEffect, useRef, useState } from 'react';

import { message } from '../bridge/dialogs';
import { invoke } from '../bridge/invoke';
import { exposeForTests } from '../bridge/testHooks';
import { documentLength } from '../model';
import type { Document } from '../model/types';
import type { LoopRange } from '../workspace/workspace';
import {
  EXPORT_KINDS,
  exportBaseName,
  type ExportKind,
  framesToExport,
  offersTransparency,
  playRangeUsable,
  shownFps,
} from './exportChoices';
import { askDestination } from './exportDestination';
import { pageHost } from './exportHost';
import { exportMovie } from './exportMovie';
import { exportFrames, exportImage } from './pictures';

export interface ExportDialogProps {
  doc: Document;
  loop: LoopRange;
  frame: number;
  name: string;
  // The folder of the drawing's file; null for a drawing never saved.
  folder: string | null;
  onClose: () => void;
  onDone: (path: string) => void;
}

exposeForTests('export', { exportMovie, exportImage, exportFrames, pageHost });

interface ExportProgress {
  done: number;
  of: number;
}

/** The message of a failure: a native text as it came, a page failure as "Error: …". */
export function failureText(error: unknown): string {
  return `It could not be written.\n\n${typeof error === 'string' ? error : String(error)}`;
}

export function ExportDialog({ doc, loop, frame, name, folder, onClose, onDone }: ExportDialogProps) {
  const [kind, setKind] = useState<ExportKind>('video');
  const [usePlayRange, setUsePlayRange] = useState(false);
  const [transparent, setTransparent] = useState(false);
  const [showInFolder, setShowInFolder] = useState(true);
  const [progress, setProgress] = useState<ExportProgress | null>(null);
  const cancel = useRef(false);

  const length = documentLength(doc);
  const usable = playRangeUsable(loop, length);
  const range = framesToExport(usePlayRange, loop, length);
  const base = exportBaseName(name);
  const writing = progress !== null;
  const description = EXPORT_KINDS.find((k) => k.kind === kind)!.description;

  // Escape closes, but never while writing; it is taken before it reaches anything else.
  useEffect(() => {
    if (writing) return undefined;
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== 'Escape') return;
      event.preventDefault();
      event.stopPropagation();
      onClose();
    };
    window.addEventListener('keydown', onKey, true);
    return () => window.removeEventListener('keydown', onKey, true);
  }, [writing, onClose]);

  async function exportNow(): Promise<void> {
    const destination = await askDestination(kind, base, undefined, folder);
    if (!destination) return;
    cancel.current = false;
    setProgress({ done: 0, of: kind === 'image' ? 1 : range.to - range.from + 1 });
    const clear = offersTransparency(kind) && transparent;
    const onProgress = (done: number, of: number) => setProgress({ done, of });
    const cancelled = () => cancel.current;
    let finished = true;
    try {
      if (kind === 'image') await exportImage(doc, frame, destination, clear);
      else if (kind === 'frames') finished = await exportFrames(doc, range.from, range.to, destination, `${base}_`, clear, onProgress, cancelled);
      else finished = await exportMovie(doc, range.from, range.to, destination, onProgress, cancelled, { kind, clear });
    } catch (error) {
      setProgress(null);
      await message(failureText(error), { kind: 'error' }).catch(() => undefined);
      return;
    }
    onClose();
    if (!finished) return;
    onDone(destination);
    if (showInFolder) void invoke('show_in_folder', { path: destination }).catch(() => undefined);
  }

  return (
    <div className="dialog-back">
      <div className="dialog export-dialog" role="dialog" aria-label="Export">
        <h2>Export</h2>
        {progress ? (
          <>
            <p>
              Writing frame {progress.done} of {progress.of}
            </p>
            <progress value={progress.done} max={progress.of} />
            <div className="dialog-buttons">
              <button type="button" onClick={() => (cancel.current = true)}>
                Cancel
              </button>
            </div>
          </>
        ) : (
          <>
            <div className="segments">
              {EXPORT_KINDS.map((k) => (
                <button key={k.kind} type="button" title={k.description} className={k.kind === kind ? 'on' : undefined} onClick={() => setKind(k.kind)}>
                  {k.label}
                </button>
              ))}
            </div>
            <label className="choice">
              <input type="radio" name="export-range" disabled={kind === 'image'} checked={kind === 'image' || !usePlayRange} onChange={() => setUsePlayRange(false)} />
              {kind === 'image' ? 'This frame' : 'Whole animation'}
              <span className="muted">{kind === 'image' ? `frame ${frame + 1}` : `frames 1-${length}`}</span>
            </label>
            <label className="choice">
              <input
                type="radio"
                name="export-range"
                disabled={!usable || kind === 'image'}
                checked={usePlayRange && kind !== 'image'}
                onChange={() => setUsePlayRange(true)}
              />
              Play range
              <span className="muted">{usable ? `frames ${loop.from + 1}-${Math.min(loop.to, length - 1) + 1}` : 'no play range set'}</span>
            </label>
            <p className="muted">
              {doc.settings.width} x {doc.settings.height} px
              {kind !== 'image' && `, ${shownFps(doc.settings.fps)} fps`}, {description}
            </p>
            {offersTransparency(kind) && (
              <label className="choice">
                <input type="checkbox" checked={transparent} onChange={(e) => setTransparent(e.target.checked)} />
                Transparent background
                <span className="muted">the paper is left out</span>
              </label>
            )}
            <label className="choice">
              <input type="checkbox" checked={showInFolder} onChange={(e) => setShowInFolder(e.target.checked)} />
              Show in Folder
            </label>
            <div className="dialog-buttons">
              <button type="button" onClick={onClose}>
                Cancel
              </button>
              <button type="button" className="primary" onClick={() => void exportNow()}>
                Export...
              </button>
            </div>
          </>
        )}
      </div>
    </div>
  );
}
