// The brush size slider follows size geometrically: every step multiplies the size by the same
// factor, so the small sizes of line art get as much of the slider as the large ones.

export const MIN_SIZE = 1;
export const MAX_SIZE = 200;
/** Positions of the slider, from MIN_SIZE at 0 to MAX_SIZE at SLIDER_STEPS. */
export const SLIDER_STEPS = 1000;

const RANGE = Math.log(MAX_SIZE / MIN_SIZE);

/** The whole size a slider position stands for. */
export function sizeAt(position: number): number {
  const t = Math.max(0, Math.min(1, position / SLIDER_STEPS));
  return Math.max(MIN_SIZE, Math.min(MAX_SIZE, Math.round(MIN_SIZE * Math.exp(t * RANGE))));
}

/** The slider position that shows a size. */
export function positionOf(size: number): number {
  const clamped = Math.max(MIN_SIZE, Math.min(MAX_SIZE, size));
  return Math.round((Math.log(clamped / MIN_SIZE) / RANGE) * SLIDER_STEPS);
}
