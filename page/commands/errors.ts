// The sentences a refused command throws; shared by every command that looks things up.

export const noLayer = (id: string): Error => new Error(`No layer ${id}`);
export const noSymbol = (id: string): Error => new Error(`No symbol ${id}`);
export const noSpan = (id: string, frame: number): Error => new Error(`Layer ${id} has no span at frame ${frame}`);
export const noSound = (id: string): Error => new Error(`No sound ${id}`);
export const notAudio = (id: string): Error => new Error(`Layer ${id} is not an audio layer`);
export const cantDraw = (id: string): Error => new Error(`Layer ${id} can't hold drawings`);
export const layerExists = (id: string): Error => new Error(`Layer ${id} already exists`);
export const badFrame = (frame: unknown): Error => new Error(`Frame ${String(frame)} is not a frame of the timeline`);
export const badCount = (count: unknown): Error => new Error(`${String(count)} is not a number of frames`);
export const unnamedLayer = (): Error => new Error('A layer needs a name');
export const badNewLayerKind = (kind: unknown): Error => new Error(`A new layer can't be of kind ${String(kind)}`);
export const MALFORMED_COMMAND = 'That edit is not well formed.';
export const malformedCommand = (): Error => new Error(MALFORMED_COMMAND);
export const unknownCommand = (type: unknown): Error => new Error(`Kivo doesn't know the command ${String(type)}`);

/** Frames come from peers too: refuse anything but a whole frame number. */
export function checkFrame(frame: unknown): number {
  if (typeof frame !== 'number' || !Number.isSafeInteger(frame) || frame < 0) throw badFrame(frame);
  return frame;
}

export function checkCount(count: unknown): number {
  if (count === undefined) return 1;
  if (typeof count !== 'number' || !Number.isSafeInteger(count) || count < 1 || count > 1_000_000) throw badCount(count);
  return count;
}
