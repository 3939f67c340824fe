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
  /** The pictures its image elements show. */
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

function sameRecords(a: readonly RenderItem[], b: readonly RenderItem[], upTo: number): boolean {
  if (a.length < upTo || b.length < upTo) return false;
  for (let i = 0; i < upTo; i++) if (!sameItem(a[i]!, b[i]!)) return false;
  return true;
}

function samePictures(a: readonly unknown[], b: readonly unknown[], upTo: number): boolean {
  if (a.length < upTo || b.length < upTo) return false;
  for (let i = 0; i < upTo; i++) if (a[i] !== b[i]) return false;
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
  const pictures: unknown[] = [];
  for (const item of records) if (item.element.type === 'image') pictures.push(images?.[item.element.imageId]);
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
    a.items === b.items && a.groups === b.groups && a.beat === b.beat && a.records.length === b.records.length && a.pictures.length === b.pictures.length &&
    sameRecords(a.records, b.records, a.records.length) && samePictures(a.pictures, b.pictures, a.pictures.length)
  );
}

/**
 * Whether `next` is `previous` with items drawn on top and nothing else changed: then only the
 * new items need drawing over what the previous ones left.
 */
export function appendsTo(previous: UnitSignature, next: UnitSignature): boolean {
  if (previous.groups !== '' || next.groups !== '' || previous.beat !== next.beat || next.items <= previous.items) return false;
  return sameRecords(previous.records, next.records, previous.records.length) && samePictures(previous.pictures, next.pictures, previous.pictures.length);
}
