// Quantiles of times read off a clock that counts whole milliseconds (the pages' clocks do). A
// difference of two such readings is a whole number: a true delay d reads as floor(d) or
// floor(d) + 1, the latter with chance frac(d), so each reading stands for the millisecond
// around it. The quantile is found inside that millisecond by the share of readings below it,
// as a grouped median is: taking the reading itself would be up to half a step off, a tenth of
// the figure compared.

/** The `q` quantile (0 to 1) of readings counted in steps of `step` ms. */
export function quantile(values: readonly number[], q: number, step = 1): number {
  if (values.length === 0) return 0;
  const steps = values.map((v) => Math.round(v / step)).sort((a, b) => a - b);
  const target = q * steps.length;
  let below = 0;
  for (let i = 0; i < steps.length; ) {
    let j = i;
    while (j < steps.length && steps[j] === steps[i]) j++;
    const here = j - i;
    if (below + here > target || j === steps.length) return (steps[i]! - 0.5 + Math.min(1, (target - below) / here)) * step;
    below += here;
    i = j;
  }
  return 0; // not reached
}

export const median = (values: readonly number[], step = 1) => quantile(values, 0.5, step);
