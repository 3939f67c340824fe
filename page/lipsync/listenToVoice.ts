// The native lip-sync tool listening to a voice.
import { invoke } from '../bridge/invoke';

/** The tool's mouth cues for a WAV recording; rejects with the native error text. */
export function listenToVoice(wav: Uint8Array): Promise<string> {
  return invoke<string>('lip_sync', wav);
}
