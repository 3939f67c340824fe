// The Lip sync dialog: which frame of the mouth symbol draws which mouth, which voice to listen
// to, and the sync.
import { useEffect, useState } from 'react';

import { errorText } from '../bridge/errorText';
import type { Box } from '../geometry/bounds';
import type { Id, MouthLetter, Mouths, Picture, RenderItem } from '../model/types';
import { Thumbnail } from '../render/Thumbnail';
import { MOUTHS } from './mouthCues';
import { MOUTH_LABELS } from './mouthLabels';
import type { LipSyncVoice } from './voices';
import './lipsync.css';

export const MOUTH_THUMB = 64;
export const FRAME_THUMB = 48;

export interface LipSyncDialogProps {
  name: string;
  thumbs: readonly (readonly RenderItem[])[];
  labels: readonly (string | undefined)[];
  box: Box | null;
  background: string;
  images: Readonly<Record<string, Picture>>;
  saved: Mouths;
  voices: readonly LipSyncVoice[];
  onSync: (mouths: Mouths, voice: Id) => Promise<string | null>;
  onClose: () => void;
}

/** The frame a letter shows: its entry (0 when absent), no further than the last frame. */
export function shownFrame(mouths: Mouths, letter: MouthLetter, frames: number): number {
  return Math.min(frames - 1, mouths[letter] ?? 0);
}

/** A frame click: the chosen letter shows that frame, and the next letter is chosen (H stays). */
export function assignFrame(mouths: Mouths, letter: MouthLetter, frame: number): { mouths: Mouths; letter: MouthLetter } {
  return { mouths: { ...mouths, [letter]: frame }, letter: MOUTHS[MOUTHS.indexOf(letter) + 1] ?? letter };
}

/** What a sync leaves to show: null when it succeeded, else the trouble. A sync that throws or
 * rejects is trouble too, so the dialog never stays busy. */
export async function syncTrouble(sync: () => Promise<string | null>): Promise<string | null> {
  try {
    return await sync();
  } catch (error) {
    return errorText(error) || 'The sync failed.';
  }
}

export function LipSyncDialog({ name, thumbs, labels, box, background, images, saved, voices, onSync, onClose }: LipSyncDialogProps) {
  // One record, so that quick clicks each see the one before them.
  const [{ mouths, letter }, setPick] = useState<{ mouths: Mouths; letter: MouthLetter }>({ mouths: saved, letter: 'X' });
  const [voice, setVoice] = useState<Id | null>(voices[0]?.layerId ?? null);
  const [busy, setBusy] = useState(false);
  const [trouble, setTrouble] = useState<string | null>(null);
  const frames = Math.max(1, thumbs.length);

  useEffect(() => {
    if (busy) return undefined;
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== 'Escape') return;
      event.stopPropagation();
      onClose();
    };
    window.addEventListener('keydown', onKey, true);
    return () => window.removeEventListener('keydown', onKey, true);
  }, [busy, onClose]);

  const pickFrame = (frame: number) => setPick((pick) => assignFrame(pick.mouths, pick.letter, frame));
  const pickLetter = (m: MouthLetter) => setPick((pick) => ({ ...pick, letter: m }));

  const sync = async () => {
    if (voice === null) return;
    setBusy(true);
    setTrouble(null);
    const result = await syncTrouble(() => onSync(mouths, voice));
    setBusy(false);
    if (result === null) onClose();
    else setTrouble(result);
  };

  const thumb = (frame: number, size: number) => <Thumbnail elements={thumbs[frame] ?? []} box={box} size={size} background={background} images={images} />;
  const chosenName = MOUTH_LABELS[letter].name;
  const chosenFrame = shownFrame(mouths, letter, frames);

  return (
    <div className="dialog-back">
      <div className="dialog lipsync" role="dialog" aria-label="Lip sync">
        <h2>Lip sync</h2>
        <p className="muted">
          Click a mouth, then the frame of <b>{name}</b> that shows it.
        </p>
        <div className="mouths">
          {MOUTHS.map((m) => {
            const shown = shownFrame(mouths, m, frames);
            return (
              <button key={m} type="button" className={m === letter ? 'mouth on' : 'mouth'} data-mouth={m} title={MOUTH_LABELS[m].description} onClick={() => pickLetter(m)}>
                {thumb(shown, MOUTH_THUMB)}
                <b>{MOUTH_LABELS[m].name}</b>
                <span>{labels[shown] ?? `frame ${shown + 1}`}</span>
              </button>
            );
          })}
        </div>
        <div className="frames">
          {Array.from({ length: frames }, (_, t) => {
            const label = labels[t];
            const title = `${label !== undefined ? `${label} - ` : ''}frame ${t + 1}: show it for ${chosenName}`;
            return (
              <button key={t} type="button" className={t === chosenFrame ? 'thumb-frame first' : 'thumb-frame'} data-frame={t} title={title} onClick={() => pickFrame(t)}>
                {thumb(t, FRAME_THUMB)}
                <span>{label ?? t + 1}</span>
              </button>
            );
          })}
        </div>
        {voices.length > 0 ? (
          <label className="choice">
            Voice
            <select value={voice ?? ''} onChange={(e) => setVoice(e.currentTarget.value)}>
              {voices.map((v) => (
                <option key={v.layerId} value={v.layerId}>
                  {v.name}
                </option>
              ))}
            </select>
          </label>
        ) : (
          <p className="muted">There is no voice on this timeline to sync to: put a sound on an audio layer first.</p>
        )}
        {busy && <p className="muted">Listening to the voice...</p>}
        {trouble !== null && <p className="trouble">{trouble}</p>}
        <div className="dialog-buttons">
          <button type="button" disabled={busy} onClick={onClose}>
            Cancel
          </button>
          <button type="button" className="primary" disabled={busy || voice === null} onClick={() => void sync()}>
            Sync
          </button>
        </div>
      </div>
    </div>
  );
}
