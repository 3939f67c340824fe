// Live recording in the main window: the record button starts the microphone and in-window
// playback; when the take ends it becomes a new sound on the chosen audio layer, placed at the
// frame where the take began, in one undoable step.
import { documentLength, fps as framesPerSecond, spanAt } from '../model/document';
import { newId } from '../model/ids';
import type { Command, Document, Id, Layer, Sound } from '../model/types';
import { errorText } from '../bridge/errorText';
import type { DecodedSound } from '../sound/audioEngine';

export const NO_AUDIO_LAYER = 'Choose an audio layer to record onto.';
export const NOTHING_RECORDED = 'Nothing was recorded.';
export const START_FAILED = 'Kivo could not open the microphone.\n\n';
export const STOP_FAILED = 'The recording stopped badly.\n\n';
// How the native side ends a stop error when it still holds the take's samples.
export const TAKE_KEPT = 'The take is kept: stop the recording again to save it.';

/** The toast of a take that was written but did not become a sound: where its file is. */
export function takeLostText(what: string, error: string, path: string): string {
  return `The take could not be ${what}: ${error}. Its file is ${path}`;
}

export interface RecordingTake {
  readonly layerId: Id;
  readonly from: number;
}

// What a take needs of the main window and the platform.
export interface TakeHost {
  scopeDoc(): Document;
  frame(): number;
  chosenLayers(): Id[];
  // In-window playback from the current frame, and off.
  playFromHere(): void;
  stopPlaying(): void;
  dispatch(command: Command): boolean;
  toast(text: string): void;
  // The framework's error dialog titled "Kivo"; resolves when the user has closed it.
  showError(text: string): Promise<void>;
  decode(sound: Sound): Promise<DecodedSound | null>;
  startRecord(): Promise<unknown>;
  stopRecord(): Promise<string | null>;
  readFile(path: string): Promise<Uint8Array>;
  // The take began or ended: the record button redraws.
  changed(): void;
}

/** The layer a new take would go onto: the lead layer, when it is an audio layer of the open timeline. */
export function recordLayer(doc: Document, chosen: readonly Id[]): Layer | null {
  const lead = chosen[chosen.length - 1];
  const layer = doc.root.layers.find((l) => l.id === lead);
  return layer?.kind === 'audio' ? layer : null;
}

/** A take's length in frames: at least one. */
export function takeLength(seconds: number, doc: Document): number {
  return Math.max(1, Math.ceil(seconds * framesPerSecond(doc.settings)));
}

/** "Take " and the time of day in the user's locale, with seconds. */
export function takeName(at: Date = new Date()): string {
  return 'Take ' + at.toLocaleTimeString(undefined, { hour: 'numeric', minute: '2-digit', second: '2-digit' });
}

export class LiveRecording {
  private running: RecordingTake | null = null;
  // Stopped takes whose file the native side could not write yet, oldest first, as it keeps them.
  private readonly unsaved: RecordingTake[] = [];

  constructor(private readonly host: TakeHost) {}

  /** The take the record button stops: the running one, else the oldest that is not saved yet. */
  get take(): RecordingTake | null {
    return this.running ?? this.unsaved[0] ?? null;
  }

  canRecord(doc: Document, chosen: readonly Id[]): boolean {
    return this.take !== null || recordLayer(doc, chosen) !== null;
  }

  async toggleRecording(): Promise<void> {
    if (this.take) return this.stopRecording();
    const layer = recordLayer(this.host.scopeDoc(), this.host.chosenLayers());
    if (!layer) {
      this.host.toast(NO_AUDIO_LAYER);
      return;
    }
    try {
      await this.host.startRecord();
    } catch (error) {
      await this.host.showError(START_FAILED + errorText(error));
      return;
    }
    this.running = { layerId: layer.id, from: this.host.frame() };
    this.host.playFromHere();
    this.host.changed();
    this.checkAutoStop();
  }

  /** Ends the take when playback reaches a later sound on its layer or the last frame. */
  checkAutoStop(): void {
    const take = this.running;
    if (!take) return;
    const doc = this.host.scopeDoc();
    const frame = this.host.frame();
    const layer = doc.root.layers.find((l) => l.id === take.layerId);
    const span = layer ? spanAt(layer, frame) : undefined;
    if ((span?.sound && span.start > take.from) || frame >= documentLength(doc) - 1) {
      this.stopRecording().catch((error: unknown) => this.host.toast(errorText(error)));
    }
  }

  async stopRecording(): Promise<void> {
    // Cleared before anything is awaited: the button shows "● Record" again at once.
    const take = this.running ?? this.unsaved.shift() ?? null;
    this.running = null;
    this.host.stopPlaying();
    if (!take) return;
    this.host.changed();

    let path: string | null;
    try {
      path = await this.host.stopRecord();
    } catch (error) {
      const text = errorText(error);
      if (text.endsWith(TAKE_KEPT)) {
        this.unsaved.push(take);
        this.host.changed();
      }
      await this.host.showError(STOP_FAILED + text);
      return;
    }
    if (path === null) return;

    let data: Uint8Array;
    try {
      data = await this.host.readFile(path);
    } catch (error) {
      this.host.toast(takeLostText('read back', errorText(error), path));
      return;
    }
    const sound: Sound = { id: newId(), name: takeName(), format: 'wav', data };
    const decoded = await this.host.decode(sound);
    if (!decoded) {
      this.host.toast(NOTHING_RECORDED);
      return;
    }
    const length = takeLength(decoded.buffer.duration, this.host.scopeDoc());
    let placed: boolean;
    try {
      placed = this.host.dispatch({
        type: 'batch',
        commands: [
          { type: 'addSound', sound },
          { type: 'setSound', layerId: take.layerId, frame: take.from, soundId: sound.id, length },
        ],
      });
    } catch (error) {
      this.host.toast(takeLostText('placed on its layer', errorText(error), path));
      return;
    }
    this.host.toast(placed ? `Recorded ${length} frames.` : takeLostText('placed on its layer', 'the drawing took no change', path));
  }
}
