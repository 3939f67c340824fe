// The pointer gestures of the Stage's tools. Each lives from its pointer-down to its commit
// or drop and keeps its state in plain objects, outside React, so a pointer move costs only
// the samples it carries.
import { dispatchOrToast } from '../workspace/dispatchOrToast';
import type { View } from '../geometry/view';
import type { Workspace } from '../workspace/workspace';
import { newId } from '../model/ids';
import type { Document, Instance, Layer, Matrix } from '../model/types';
import { cellCommands, cellElements, drawingTarget } from './drawingTarget';
import { touchedStrokes } from './eraser';
import { closedLoopAround, fillShape, withFillUnderLines } from './fill';
import { cssColour, type InkCanvas } from './inkCanvas';
import type { PenSample } from './penSample';
import { findInstance, instanceAt, movedBy } from './select';
import { StrokeBuilder } from './strokeBuilder';

/** What a gesture needs of the Stage. */
export interface StageContext {
  readonly ws: () => Workspace;
  readonly view: () => View;
  setView(view: View): void;
  readonly ink: InkCanvas;
  toScreen(x: number, y: number): [number, number];
  scheduleRender(): void;
  /**
   * Drops the ink overlay one frame after a document other than `before` shows (at once when
   * nothing changed).
   */
  dropInk(changed: boolean, before?: Document): void;
}

export interface Gesture {
  /** The gesture's samples in document units; `screen` the same points in CSS pixels. */
  move(samples: readonly PenSample[], screen: readonly (readonly [number, number])[]): void;
  up(): void;
  /** The gesture ends without a commit (pointer cancelled, capture lost). */
  cancel(): void;
}

function targetOrToast(ws: Workspace): { layer: Layer; frame: number } | null {
  const target = drawingTarget(ws.doc, ws.chosenLayers, ws.editing.frame);
  if (!target.ok) {
    ws.toast(target.refusal);
    return null;
  }
  return target;
}

export function brushGesture(ctx: StageContext, first: PenSample, firstScreen: readonly [number, number], pen: boolean): Gesture | null {
  const ws = ctx.ws();
  const target = targetOrToast(ws);
  if (!target) return null;
  const builder = new StrokeBuilder({ size: ws.editing.brushSize, colour: ws.editing.brushColour, pen });
  const colour = cssColour(ws.editing.brushColour);
  const zoom = ctx.view().zoom;
  let last: { sx: number; sy: number; width: number } | null = null;
  const take = (sample: PenSample, [sx, sy]: readonly [number, number]) => {
    if (!builder.add(sample)) return;
    const width = builder.widthOf(sample) * zoom;
    if (last) ctx.ink.segment(last.sx, last.sy, last.width, sx, sy, width, colour);
    else ctx.ink.dot(sx, sy, width, colour);
    last = { sx, sy, width };
  };
  take(first, firstScreen);
  return {
    move(samples, screen) {
      samples.forEach((sample, i) => take(sample, screen[i]!));
    },
    up() {
      const stroke = builder.finish(newId());
      if (!stroke) return ctx.dropInk(false);
      const { layer, frame } = target;
      const before = ctx.ws().doc;
      const changed = dispatchOrToast(ws, cellCommands(layer, frame, [{ type: 'addElement', layerId: layer.id, frame, element: stroke }]));
      ctx.dropInk(changed, before);
    },
    cancel() {
      ctx.dropInk(false);
    },
  };
}

const ERASER_TRAIL = 'rgba(120, 120, 120, 0.35)';

export function eraserGesture(ctx: StageContext, first: PenSample, firstScreen: readonly [number, number]): Gesture | null {
  const ws = ctx.ws();
  const target = targetOrToast(ws);
  if (!target) return null;
  const radius = Math.max(0.5, ws.editing.brushSize / 2);
  const trailWidth = radius * 2 * ctx.view().zoom;
  const path: number[] = [first.x, first.y];
  let last = firstScreen;
  ctx.ink.dot(last[0], last[1], trailWidth, ERASER_TRAIL);
  return {
    move(samples, screen) {
      samples.forEach((sample, i) => {
        path.push(sample.x, sample.y);
        const s = screen[i]!;
        ctx.ink.segment(last[0], last[1], trailWidth, s[0], s[1], trailWidth, ERASER_TRAIL);
        last = s;
      });
    },
    up() {
      const { layer, frame } = target;
      const elements = cellElements(layer, frame);
      const hit = touchedStrokes(elements, path, radius);
      if (hit.size === 0) return ctx.dropInk(false);
      const kept = elements.filter((e) => !hit.has(e.id));
      const before = ctx.ws().doc;
      ctx.dropInk(dispatchOrToast(ws, cellCommands(layer, frame, [{ type: 'replaceElements', layerId: layer.id, frame, elements: kept }])), before);
    },
    cancel() {
      ctx.dropInk(false);
    },
  };
}

export function fillClick(ctx: StageContext, at: PenSample): void {
  const ws = ctx.ws();
  const target = targetOrToast(ws);
  if (!target) return;
  const { layer, frame } = target;
  const elements = cellElements(layer, frame);
  const outline = closedLoopAround(elements, at.x, at.y);
  if (!outline) {
    ws.toast('Click inside a closed line to fill it.');
    return;
  }
  const filled = withFillUnderLines(elements, fillShape(outline, ws.editing.fillColour, newId()));
  dispatchOrToast(ws, cellCommands(layer, frame, [{ type: 'replaceElements', layerId: layer.id, frame, elements: filled }]));
}

/** Screen pixels the pointer may stray during a click before it becomes a drag. */
const DRAG_SLOP_PIXELS = 3;

/**
 * Select: a click chooses the placed symbol under it (or clears the choice); a drag moves it.
 * The moves of one drag share a join key, so the whole drag is one undo step; they are
 * dispatched at most once per animation frame.
 */
export function selectGesture(ctx: StageContext, first: PenSample): Gesture | null {
  const ws = ctx.ws();
  const hit = instanceAt(ws.doc, ws.editing.frame, first.x, first.y);
  ws.update({ instance: hit ? hit.instance.id : null });
  if (!hit) return null;
  const joinKey = `move:${hit.instance.id}:${newId()}`;
  const start: Matrix = hit.instance.transform;
  const frame = ws.editing.frame;
  let dx = 0;
  let dy = 0;
  let pending = 0;
  const flush = () => {
    pending = 0;
    const now = ctx.ws();
    const placed = findInstance(now.doc, frame, hit.instance.id);
    if (!placed) return;
    const span = cellElements(placed.layer, frame);
    const moved: Instance = { ...placed.instance, transform: movedBy(start, dx, dy) };
    const elements = span.map((e) => (e.id === moved.id ? moved : e));
    dispatchOrToast(now, { type: 'replaceElements', layerId: placed.layer.id, frame, elements }, joinKey);
  };
  // A click that wavers by a pixel or two chooses without moving.
  const slop = DRAG_SLOP_PIXELS / ctx.view().zoom;
  let dragging = false;
  return {
    move(samples) {
      const last = samples[samples.length - 1];
      if (!last) return;
      if (!dragging && Math.hypot(last.x - first.x, last.y - first.y) < slop) return;
      dragging = true;
      dx = last.x - first.x;
      dy = last.y - first.y;
      if (!pending) pending = requestAnimationFrame(flush);
    },
    up() {
      if (pending) cancelAnimationFrame(pending);
      if (dx !== 0 || dy !== 0) flush();
    },
    cancel() {
      if (pending) cancelAnimationFrame(pending);
      pending = 0;
    },
  };
}

/** Pans the view by the pointer's travel in CSS pixels. */
export function panGesture(ctx: StageContext, sx: number, sy: number): Gesture {
  let lastX = sx;
  let lastY = sy;
  return {
    move(_samples, screen) {
      const s = screen[screen.length - 1];
      if (!s) return;
      const view = ctx.view();
      ctx.setView({ ...view, x: view.x + s[0] - lastX, y: view.y + s[1] - lastY });
      lastX = s[0];
      lastY = s[1];
      ctx.scheduleRender();
    },
    up() {},
    cancel() {},
  };
}
