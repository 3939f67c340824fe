// Motion tweens: an instance's pose moves from key to key of its span's tween. A key's absent
// members keep the instance's own pose; past the last key the last pose holds.
import { colourChannels } from './colour';
import { along, eased, lerp } from './easing';
import type { Matrix } from './matrix';
import type { Effect, Instance, Tint, Tween, TweenKey } from './types';

export interface Pose {
  /** Where the pivot stands in the parent, in document units. */
  readonly x: number;
  readonly y: number;
  readonly scaleX: number;
  readonly scaleY: number;
  /** Degrees. */
  readonly rotation: number;
  /** Degrees. */
  readonly skew: number;
}

const DEG = Math.PI / 180;

/** The pose of a transform about a pivot of the placed symbol. */
export function poseOf(m: Matrix, pivot: readonly [number, number]): Pose {
  const scaleX = Math.hypot(m.a, m.b);
  const angle = Math.atan2(m.b, m.a);
  const det = m.a * m.d - m.b * m.c;
  const scaleY = scaleX === 0 ? Math.hypot(m.c, m.d) : det / scaleX;
  const shear = scaleY === 0 ? 0 : (m.c * Math.cos(angle) + m.d * Math.sin(angle)) / scaleY;
  return {
    x: m.a * pivot[0] + m.c * pivot[1] + m.tx,
    y: m.b * pivot[0] + m.d * pivot[1] + m.ty,
    scaleX,
    scaleY,
    rotation: angle / DEG,
    skew: Math.atan(shear) / DEG,
  };
}

export function poseMatrix(pose: Pose, pivot: readonly [number, number]): Matrix {
  const cos = Math.cos(pose.rotation * DEG);
  const sin = Math.sin(pose.rotation * DEG);
  const shear = Math.tan(pose.skew * DEG);
  const a = pose.scaleX * cos;
  const b = pose.scaleX * sin;
  const c = pose.scaleY * (cos * shear - sin);
  const d = pose.scaleY * (sin * shear + cos);
  return { a, b, c, d, tx: pose.x - (a * pivot[0] + c * pivot[1]), ty: pose.y - (b * pivot[0] + d * pivot[1]) };
}

function mixColour(from: string, to: string, t: number): string {
  const a = colourChannels(from);
  const b = colourChannels(to);
  if (!a || !b) return t < 1 ? from : to;
  return '#' + a.map((v, i) => Math.round(lerp(v, b[i]!, t)).toString(16).padStart(2, '0')).join('');
}

function mixTint(from: Tint | undefined, to: Tint | undefined, t: number): Tint | undefined {
  if (!from && !to) return undefined;
  const start = from ?? { color: to!.color, amount: 0 };
  const end = to ?? { color: start.color, amount: 0 };
  return { color: mixColour(start.color, end.color, t), amount: lerp(start.amount, end.amount, t) };
}

function keyPose(key: TweenKey, base: Pose): Pose {
  return {
    x: key.position?.x ?? base.x,
    y: key.position?.y ?? base.y,
    scaleX: key.scale?.x ?? base.scaleX,
    scaleY: key.scale?.y ?? base.scaleY,
    rotation: key.rotation ?? base.rotation,
    skew: key.skew ?? base.skew,
  };
}

/** The instance as the tween shows it `offset` frames into its span. */
export function tweenedInstance(instance: Instance, tween: Tween, offset: number): Instance {
  const keys = tween.keys;
  if (keys.length === 0) return instance;
  const base = poseOf(instance.transform, tween.pivot);
  let index = 0;
  while (index + 1 < keys.length && keys[index + 1]!.at <= offset) index++;
  const key = keys[index]!;
  const next = keys[index + 1];
  const t = next ? eased((offset - key.at) / (next.at - key.at), tween.easing, tween.ease) : 0;
  const from = keyPose(key, base);
  const to = next ? keyPose(next, base) : from;
  const point = along([from.x, from.y], [to.x, to.y], key.position?.out, next?.position?.in, t);
  let rotation = lerp(from.rotation, to.rotation, t);
  const last = keys[keys.length - 1]!.at;
  if (tween.spins !== 0 && last > 0) rotation += 360 * tween.spins * Math.min(1, Math.max(0, offset / last));
  if (tween.orient && next) {
    const ahead = along([from.x, from.y], [to.x, to.y], key.position?.out, next.position?.in, Math.min(1, t + 1e-3));
    const behind = along([from.x, from.y], [to.x, to.y], key.position?.out, next.position?.in, Math.max(0, t - 1e-3));
    if (ahead[0] !== behind[0] || ahead[1] !== behind[1]) rotation += Math.atan2(ahead[1] - behind[1], ahead[0] - behind[0]) / DEG;
  }
  const pose: Pose = {
    x: point[0],
    y: point[1],
    scaleX: lerp(from.scaleX, to.scaleX, t),
    scaleY: lerp(from.scaleY, to.scaleY, t),
    rotation,
    skew: lerp(from.skew, to.skew, t),
  };
  const alphaFrom = key.alpha ?? instance.alpha ?? 1;
  const alphaTo = next ? (next.alpha ?? instance.alpha ?? 1) : alphaFrom;
  const tint = mixTint(key.tint ?? instance.tint, next ? (next.tint ?? instance.tint) : (key.tint ?? instance.tint), t);
  const effects: readonly Effect[] | undefined = key.effects ?? instance.effects;
  const { alpha: _alpha, tint: _tint, effects: _effects, ...rest } = instance;
  return {
    ...rest,
    transform: poseMatrix(pose, tween.pivot),
    ...(alphaFrom === 1 && alphaTo === 1 && instance.alpha === undefined ? {} : { alpha: lerp(alphaFrom, alphaTo, t) }),
    ...(tint ? { tint } : {}),
    ...(effects ? { effects } : {}),
  };
}
