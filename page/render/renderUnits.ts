// The render list cut into units a layer cache can keep: runs of top-level items (a whole
// effect group counts as one) from one root layer. A unit's signature says what its pixels
// depend on, so an unchanged unit is recognised by the identity of its records alone.
import type { EffectGroup, Picture, RenderItem } from '../model/types';

export interface RenderUnit {
  /** The layer and how many units of it came before in the list: stable across frames. */
  readonly key: string;
  readonly layerId: string;
  /** Items [from, to) of the list. */
  readonly from: number;
  readonly to: number;
  /** The first group at or after `from`: where drawing the unit's range starts looking. */
  readonly group: number;
  /** Whether any effect group lies inside the unit. */
  readonly grouped: boolean;
}

/** What a unit's pixels depend on besides the frame's view. */
export interface UnitSignature {
  /** Its items, then the items its masks read: their records (element, matrix values, outline) count. */
  readonly records: readonly RenderItem[];
  /** The picture each record's image element shows, by the record's index (undefined for others). */
  readonly pictures: readonly unknown[];
  /** Items drawn, so an appended run can be told from a change. */
  readonly items: number;
  /** The groups inside, relative to the unit; empty without groups. */
  readonly groups: string;
  /** Line boil's beat or moving grain's, when the unit has either; else null. */
  readonly beat: number | null;
}

function sameItem(a: RenderItem, b: RenderItem): boolean {
  if (a === b) return true;
  const m = a.matrix;
  const n = b.matrix;
  return (
    a.element === b.element && a.layerId === b.layerId && a.outline === b.outline &&
    (m === n || (m.a === n.a && m.b === n.b && m.c === n.c && m.d === n.d && m.tx === n.tx && m.ty === n.ty))
  );
}

function sameList<T>(a: readonly T[], b: readonly T[], same: (x: T, y: T) => boolean): boolean {
  if (a.length !== b.length) return false;
  for (let i = 0; i < a.length; i++) if (!same(a[i]!, b[i]!)) return false;
  return true;
}

/** Cuts the list at layer changes, never through a top-level group. */
export function renderUnits(items: readonly RenderItem[], groups: readonly EffectGroup[]): RenderUnit[] {
  const units: RenderUnit[] = [];
  const seen = new Map<string, number>();
  let gi = 0;
  let i = 0;
  let start = 0;
  let startGroup = 0;
  let grouped = false;
  const close = (end: number) => {
    if (end <= start) return;
    const layerId = items[start]!.layerId;
    const n = seen.get(layerId) ?? 0;
    seen.set(layerId, n + 1);
    units.push({ key: `${layerId}#${n}`, layerId, from: start, to: end, group: startGroup, grouped });
  };
  while (i < items.length) {
    // Groups starting before i lie inside one already passed, or overlap it: drawing skips them too.
    while (groups[gi] && groups[gi]!.from < i) gi++;
    if (i > start && items[i]!.layerId !== items[start]!.layerId) {
      close(i);
      start = i;
      startGroup = gi;
      grouped = false;
    }
    const group = groups[gi];
    if (group && group.from === i && group.to > group.from && group.to <= items.length) {
      grouped = true;
      gi++;
      while (groups[gi] && groups[gi]!.from < group.to) gi++;
      i = group.to;
      continue;
    }
    while (groups[gi] && groups[gi]!.from === i) gi++; // a group that draws nothing of its own
    i++;
  }
  close(items.length);
  return units;
}

function beatMatters(items: readonly RenderItem[], unit: RenderUnit, groups: readonly EffectGroup[]): boolean {
  for (let i = unit.from; i < unit.to; i++) {
    const e = items[i]!.element;
    if (e.type === 'stroke' && (e.style.boil ?? 0) > 0) return true;
  }
  for (const g of groups) {
    if (g.from >= unit.from && g.to <= unit.to && g.effects.some((e) => e.kind === 'grain' && e.moving)) return true;
  }
  return false;
}

/** The unit's signature in a frame of line boil's `beat` (null when nothing boils). */
export function unitSignature(
  items: readonly RenderItem[],
  groups: readonly EffectGroup[],
  unit: RenderUnit,
  beat: number | null,
  images: Readonly<Record<string, Picture>> | undefined,
): UnitSignature {
  let records = items.slice(unit.from, unit.to);
  const inside: string[] = [];
  for (const g of groups) {
    if (g.from < unit.from || g.to > unit.to) continue;
    // A mask reads items elsewhere in the list: their records are the unit's too.
    if (g.clip) records = records.concat(items.slice(Math.max(0, g.clip.from), Math.max(0, g.clip.to)));
    inside.push(JSON.stringify([g.from - unit.from, g.to - unit.from, g.effects, g.clip ? [g.clip.colours, g.clip.outside] : null]));
  }
  const pictures = records.map((item) => (item.element.type === 'image' ? images?.[item.element.imageId] : undefined));
  return {
    records,
    pictures,
    items: unit.to - unit.from,
    groups: inside.join('\n'),
    beat: beat !== null && beatMatters(items, unit, groups) ? beat : null,
  };
}

export function sameSignature(a: UnitSignature, b: UnitSignature): boolean {
  return (
    a.items === b.items && a.groups === b.groups && a.beat === b.beat &&
    sameList(a.records, b.records, sameItem) && sameList(a.pictures, b.pictures, (x, y) => x === y)
  );
}

/** How a unit's items changed: the items no kept item stands for, before and after. */
export interface UnitChange {
  /** The items before the change that are gone. */
  readonly removed: readonly RenderItem[];
  /** The items after it that are new. */
  readonly added: readonly RenderItem[];
  /** Whether the new items lie on top of every kept item, with nothing removed. */
  readonly onTop: boolean;
}

/**
 * Pairs of the run between the common start and end that are compared to find the kept items
 * in it; a longer run counts as changed whole.
 */
const MOST_COMPARED = 4096;

/**
 * The items of a[a0, a1) and b[b0, b1) outside a longest common subsequence of the two, which
 * keep their order: only their pixels can differ. Null when the runs are too long to compare.
 */
function unmatched(
  a: readonly RenderItem[], a0: number, a1: number,
  b: readonly RenderItem[], b0: number, b1: number,
  same: (i: number, j: number) => boolean,
): { removed: RenderItem[]; added: RenderItem[] } | null {
  const m = a1 - a0;
  const n = b1 - b0;
  if (m === 0 || n === 0 || m * n > MOST_COMPARED) return null;
  // lengths[i * (n + 1) + j]: the longest common subsequence of a[a0 + i..) and b[b0 + j..).
  const lengths = new Uint16Array((m + 1) * (n + 1));
  for (let i = m - 1; i >= 0; i--) {
    for (let j = n - 1; j >= 0; j--) {
      lengths[i * (n + 1) + j] = same(a0 + i, b0 + j)
        ? lengths[(i + 1) * (n + 1) + j + 1]! + 1
        : Math.max(lengths[(i + 1) * (n + 1) + j]!, lengths[i * (n + 1) + j + 1]!);
    }
  }
  const removed: RenderItem[] = [];
  const added: RenderItem[] = [];
  let i = 0;
  let j = 0;
  while (i < m && j < n) {
    if (same(a0 + i, b0 + j) && lengths[i * (n + 1) + j] === lengths[(i + 1) * (n + 1) + j + 1]! + 1) {
      i++;
      j++;
    } else if (lengths[(i + 1) * (n + 1) + j]! >= lengths[i * (n + 1) + j + 1]!) removed.push(a[a0 + i++]!);
    else added.push(b[b0 + j++]!);
  }
  while (i < m) removed.push(a[a0 + i++]!);
  while (j < n) added.push(b[b0 + j++]!);
  return { removed, added };
}

/**
 * What changed from `previous` to `next`, or null when the change reaches beyond the items
 * themselves (groups, boil's beat). Every kept item keeps its place in the drawing order, so
 * only pixels the removed and added items touch can differ. Edits that arrive together (one
 * stroke put beneath the top one, another added on top) are told apart, not taken as one run
 * from the lowest to the highest.
 */
export function unitChange(previous: UnitSignature, next: UnitSignature): UnitChange | null {
  if (previous.groups !== '' || next.groups !== '' || previous.beat !== next.beat || previous.items < 0) return null;
  const a = previous.records;
  const b = next.records;
  const same = (i: number, j: number) => sameItem(a[i]!, b[j]!) && previous.pictures[i] === next.pictures[j];
  const shorter = Math.min(a.length, b.length);
  let start = 0;
  while (start < shorter && same(start, start)) start++;
  let end = 0;
  while (end < shorter - start && same(a.length - 1 - end, b.length - 1 - end)) end++;
  const onTop = start === a.length;
  const exact = unmatched(a, start, a.length - end, b, start, b.length - end, same);
  if (exact) return { ...exact, onTop };
  return { removed: a.slice(start, a.length - end), added: b.slice(start, b.length - end), onTop };
}
