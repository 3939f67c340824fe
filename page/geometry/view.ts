// The Stage's pan, zoom and rotation: a document point p shows at (x, y) + zoom · R(turn) · p.
import type { Matrix } from '../model/matrix';

export interface View {
  readonly x: number;
  readonly y: number;
  readonly zoom: number;
  /** radians */
  readonly turn: number;
}

export const IDENTITY_VIEW: View = Object.freeze({ zoom: 1, x: 0, y: 0, turn: 0 });

/** The view of the space inside `matrix` as seen through `view`. */
export function viewThrough(view: View, matrix: Matrix): View {
  const s = Math.sqrt(Math.abs(matrix.a * matrix.d - matrix.b * matrix.c));
  const t = Math.atan2(matrix.b, matrix.a);
  const cos = Math.cos(view.turn);
  const sin = Math.sin(view.turn);
  return {
    zoom: view.zoom * s,
    turn: view.turn + t,
    x: view.x + view.zoom * (cos * matrix.tx - sin * matrix.ty),
    y: view.y + view.zoom * (sin * matrix.tx + cos * matrix.ty),
  };
}

/** The transform from document units to view (screen) units. */
export function viewMatrix(view: View): Matrix {
  const cos = Math.cos(view.turn) * view.zoom;
  const sin = Math.sin(view.turn) * view.zoom;
  return { a: cos, b: sin, c: -sin, d: cos, tx: view.x, ty: view.y };
}
