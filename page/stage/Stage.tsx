// The drawing view: the current frame drawn on the GPU through the Stage's view, the ink
// overlay above it, and the tools' pointer input. Gesture state lives in refs: a pointer move
// draws its samples on the ink overlay at once and never re-renders React.
import { forwardRef, useEffect, useImperativeHandle, useRef } from 'react';

import { errorText } from '../bridge/errorText';
import { exposeForTests } from '../bridge/testHooks';
import { IDENTITY_VIEW, type View } from '../geometry/view';
import { elementsAt } from '../model/render';
import type { Document, EffectGroup, RenderItem } from '../model/types';
import { CanvasRenderer } from '../render/CanvasRenderer';
import { parseColour, type Rgba } from '../render/colour';
import { paintsOnProcessor } from '../render/painting';
import { toolOf } from '../workspace/tools';
import { isTypingTarget } from '../workspace/typingTarget';
import type { PeerCursor, StageHandle, Workspace } from '../workspace/workspace';
import { brushGesture, eraserGesture, fillClick, panGesture, selectGesture, type Gesture, type StageContext } from './gestures';
import { canvasTiles, InkCanvas } from './inkCanvas';
import { onionOn, onionSkins } from './onion';
import { FramePacer } from './framePacer';
import { canvasPresenter, type FramePresenter } from './framePresenter';
import { eventSamples, penAngles, type PenSample } from './penSample';
import { findInstance, instanceOutline } from './select';
import { fitView, toDocument, toScreen, wheelFactor, zoomAround } from './viewMath';
import './stage.css';

const PASTEBOARD: Rgba = [0.82, 0.82, 0.84, 1];
/** How long after the last wheel step a zoom counts as resting, and the full frame follows. */
const WHEEL_REST_MS = 150;
/** Where the platform sends raw pointer updates, they carry samples sooner than pointer moves. */
const RAW_UPDATES = typeof window !== 'undefined' && 'onpointerrawupdate' in window;

interface TracePose {
  x: number;
  y: number;
  turn: number;
  scale: number;
}

export const Stage = forwardRef<StageHandle, { ws: Workspace }>(function Stage({ ws }, ref) {
  const hostRef = useRef<HTMLDivElement>(null);
  const canvasRef = useRef<HTMLCanvasElement>(null);
  // Where the view paints on the processor, frames show through a 2D canvas, put in where they changed.
  const presentedRef = useRef<HTMLCanvasElement>(null);
  const presented = useRef(paintsOnProcessor()).current;
  const inkRef = useRef<HTMLDivElement>(null);
  const marksRef = useRef<SVGSVGElement>(null);
  const outlineRef = useRef<SVGPolygonElement>(null);
  const peersRef = useRef<HTMLDivElement>(null);

  const wsRef = useRef(ws);
  wsRef.current = ws;

  // Everything the Stage keeps between frames, outside React's state.
  const state = useRef({
    view: IDENTITY_VIEW as View,
    fitted: false,
    size: { width: 1, height: 1 },
    renderer: null as CanvasRenderer | null,
    presenter: null as FramePresenter | null,
    ink: null as InkCanvas | null,
    gesture: null as Gesture | null,
    pointerId: -1,
    // The button mask (PointerEvent.buttons) of the button that began the gesture.
    buttonMask: 0,
    spaceHeld: false,
    // The document the ink waits to see changed before it is dropped.
    inkWaitsFor: null as Document | null,
    inkDropRequest: 0,
    cursors: [] as PeerCursor[],
    trace: { x: 0, y: 0, turn: 0, scale: 1 } as TracePose,
    list: { doc: null as Document | null, frame: -1, items: [] as RenderItem[], groups: [] as EffectGroup[] },
    // The chosen symbol's outline in document units, kept until the document, frame or choice changes.
    mark: { doc: null as Document | null, frame: -1, instance: null as string | null, outline: null as Float32Array | null },
    hoverRequest: 0,
    hover: null as [number, number] | null,
    // While a pan or zoom is under way frames carry the last full one to the new view.
    viewMoving: false,
    wheelRest: 0,
    // What the last full frame showed besides the view: a moving frame reuses it only while that holds.
    shown: { doc: null as Document | null, frame: -1, onion: false, layer: undefined as string | undefined },
  }).current;

  const drawFrame = () => {
    const current = wsRef.current;
    const doc = current.doc;
    const frame = current.editing.frame;
    if (state.list.doc !== doc || state.list.frame !== frame) {
      const groups: EffectGroup[] = [];
      state.list = { doc, frame, items: elementsAt(doc, frame, { groups }), groups };
    }
    const onion = onionOn(current.editing.viewExtras.onion);
    const layer = current.chosenLayers.at(-1);
    const shown = state.shown;
    const moving = state.viewMoving && shown.doc === doc && shown.frame === frame && shown.onion === onion && shown.layer === layer;
    if (!moving) state.shown = { doc, frame, onion, layer };
    const renderer = state.renderer;
    renderer?.render({
      view: state.view,
      pasteboard: PASTEBOARD,
      artboard: { width: doc.settings.width, height: doc.settings.height, background: parseColour(doc.settings.background) },
      onion: onion ? onionSkins(doc, layer, frame) : [],
      elements: state.list.items,
      groups: state.list.groups,
      images: doc.images,
    }, { moving, show: !state.presenter });
    if (renderer && state.presenter) {
      // Only what was redrawn since the last frame is read back and compared.
      state.presenter.present(renderer.width, renderer.height, (buffer) => {
        const read = renderer.changedPixels(buffer);
        if (read === 'lost') return null;
        return { changed: read && { x: read[0], y: renderer.height - read[1] - read[3], width: read[2], height: read[3] } };
      });
    }
    placeMarks();
    if (state.inkWaitsFor && state.inkWaitsFor !== doc) {
      // The committed stroke is on screen now; the ink goes once this frame has shown.
      state.inkWaitsFor = null;
      state.inkDropRequest = requestAnimationFrame(() => {
        state.inkDropRequest = 0;
        if (!state.gesture) state.ink?.clear();
      });
    }
  };

  // Playback, the user's own input (a gesture, a moving view, another frame) and a committed
  // line waiting to show are never held back; peers' edits may be.
  const pacer = useRef<FramePacer | null>(null);
  pacer.current ??= new FramePacer(drawFrame, () => {
    const current = wsRef.current;
    return !current.editing.playing && !state.gesture && !state.viewMoving && !state.inkWaitsFor && current.editing.frame === state.list.frame;
  });
  const renderNow = () => pacer.current!.run();
  const scheduleRender = () => pacer.current!.request();

  const placeMarks = () => {
    const current = wsRef.current;
    const marks = marksRef.current;
    const polygon = outlineRef.current;
    if (marks && polygon) {
      const { frame, instance } = current.editing;
      if (state.mark.doc !== current.doc || state.mark.frame !== frame || state.mark.instance !== instance) {
        const placed = instance ? findInstance(current.doc, frame, instance) : null;
        const outline = placed ? instanceOutline(current.doc, placed.instance, placed.offset) : null;
        state.mark = { doc: current.doc, frame, instance, outline };
      }
      const outline = state.mark.outline;
      if (outline) {
        const points: string[] = [];
        for (let i = 0; i < outline.length; i += 2) points.push(toScreen(state.view, outline[i]!, outline[i + 1]!).join(','));
        polygon.setAttribute('points', points.join(' '));
        marks.style.display = '';
      } else marks.style.display = 'none';
    }
    const peers = peersRef.current;
    if (peers) {
      for (const marker of Array.from(peers.children) as HTMLElement[]) {
        const cursor = state.cursors.find((c) => String(c.peer) === marker.dataset.peer);
        if (!cursor) continue;
        const [sx, sy] = toScreen(state.view, cursor.x, cursor.y);
        marker.style.transform = `translate(${sx}px, ${sy}px)`;
      }
    }
  };

  // The page to fit comes from the caller: after a load the Stage still holds the previous
  // drawing until the window's next render.
  const fit = (page: { readonly width: number; readonly height: number }) => {
    state.view = fitView(state.size.width, state.size.height, page.width, page.height);
    state.fitted = true;
    scheduleRender();
  };

  const context: StageContext = {
    ws: () => wsRef.current,
    view: () => state.view,
    setView: (view) => {
      state.view = view;
    },
    get ink() {
      return state.ink!;
    },
    toScreen: (x, y) => toScreen(state.view, x, y),
    scheduleRender,
    dropInk: (changed, before) => {
      if (changed) {
        // The window takes the new document on its next render; until that frame has
        // shown, the ink stands in for the committed line.
        state.inkWaitsFor = before ?? wsRef.current.doc;
        scheduleRender();
      } else if (!state.inkWaitsFor) state.ink?.clear();
    },
  };

  useImperativeHandle(
    ref,
    (): StageHandle => ({
      resetTrace() {
        state.trace = { x: 0, y: 0, turn: 0, scale: 1 };
        scheduleRender();
      },
      fit,
      busy: () => state.gesture !== null,
      showOthers(cursors) {
        state.cursors = cursors.slice();
        const peers = peersRef.current;
        if (peers) {
          const wanted = new Set(cursors.map((c) => String(c.peer)));
          for (const marker of Array.from(peers.children) as HTMLElement[]) {
            if (!wanted.has(marker.dataset.peer ?? '')) marker.remove();
          }
          for (const cursor of cursors) {
            let marker = peers.querySelector<HTMLElement>(`[data-peer="${CSS.escape(String(cursor.peer))}"]`);
            if (!marker) {
              marker = document.createElement('div');
              marker.className = 'stage-peer';
              marker.dataset.peer = String(cursor.peer);
              peers.append(marker);
            }
            marker.style.setProperty('--peer-colour', cursor.colour);
            marker.textContent = cursor.name;
          }
          peers.style.display = cursors.length > 0 ? '' : 'none';
        }
        scheduleRender();
      },
    }),
    [],
  );

  // GPU renderer, ink overlay and the drawing view's size.
  useEffect(() => {
    const host = hostRef.current!;
    const canvas = canvasRef.current!;
    state.ink = new InkCanvas(canvasTiles(inkRef.current!));
    try {
      state.renderer = new CanvasRenderer(canvas, scheduleRender);
    } catch (error) {
      wsRef.current.toast(errorText(error));
    }
    if (presentedRef.current) {
      state.presenter = canvasPresenter(presentedRef.current);
      if (!state.presenter) {
        presentedRef.current.hidden = true;
        canvas.hidden = false;
      }
    }
    const resize = () => {
      const rect = host.getBoundingClientRect();
      state.size = { width: Math.max(1, rect.width), height: Math.max(1, rect.height) };
      const ratio = window.devicePixelRatio || 1;
      state.renderer?.resize(state.size.width, state.size.height, ratio);
      state.ink?.resize(state.size.width, state.size.height, ratio);
      if (!state.fitted && rect.width > 0 && rect.height > 0) fit(wsRef.current.doc.settings);
      else scheduleRender();
    };
    const observer = new ResizeObserver(resize);
    observer.observe(host);
    resize();
    exposeForTests('stage', {
      view: () => state.view,
      toScreen: (x: number, y: number) => toScreen(state.view, x, y),
      renderNow,
      readInk: (x: number, y: number) => state.ink?.pixel(x, y) ?? [0, 0, 0, 0],
      inkTiles: () => state.ink?.shownTiles() ?? 0,
      clearInk: () => state.ink?.clear(),
      pixels: () => state.renderer?.pixels() ?? null,
      size: () => ({ width: canvas.width, height: canvas.height }),
    });
    return () => {
      observer.disconnect();
      pacer.current!.cancel();
      if (state.inkDropRequest) cancelAnimationFrame(state.inkDropRequest);
      if (state.hoverRequest) cancelAnimationFrame(state.hoverRequest);
      clearTimeout(state.wheelRest);
      state.inkDropRequest = state.hoverRequest = 0;
      state.renderer?.dispose();
      state.renderer = null;
      state.presenter = null;
      state.gesture = null;
    };
  }, []);

  // Pictures decode before they draw; a frame is asked for once they are ready.
  useEffect(() => {
    const renderer = state.renderer;
    if (!renderer) return;
    let live = true;
    void renderer.prepare(Object.values(ws.doc.images)).then(() => live && scheduleRender());
    return () => {
      live = false;
    };
  }, [ws.doc.images]);

  useEffect(scheduleRender, [ws.doc, ws.version, ws.editing.frame, ws.editing.instance, ws.editing.viewExtras.onion, ws.chosenLayers.at(-1)]);

  // Pointer input and the space bar for panning.
  useEffect(() => {
    const host = hostRef.current!;
    let origin = { left: 0, top: 0 };

    const screenOf = (e: PointerEvent): [number, number] => [e.clientX - origin.left, e.clientY - origin.top];
    const sampleOf = (e: PointerEvent): PenSample => {
      const [sx, sy] = screenOf(e);
      const [x, y] = toDocument(state.view, sx, sy);
      if (e.pointerType !== 'pen') return { x, y, pressure: e.pressure, time: e.timeStamp };
      const { azimuth, altitude } = penAngles(e);
      return { x, y, pressure: e.pressure, time: e.timeStamp, azimuth, altitude };
    };
    const end = (how: 'up' | 'cancel') => {
      const gesture = state.gesture;
      state.gesture = null;
      if (state.pointerId >= 0 && host.hasPointerCapture(state.pointerId)) host.releasePointerCapture(state.pointerId);
      state.pointerId = -1;
      host.classList.remove('panning');
      if (state.viewMoving && !state.wheelRest) {
        state.viewMoving = false;
        scheduleRender(); // the full frame once the view rests
      }
      if (!gesture) return;
      if (how === 'up') gesture.up();
      else gesture.cancel();
    };

    const onDown = (e: PointerEvent) => {
      if (state.gesture || (e.button !== 0 && e.button !== 1)) return;
      host.focus({ preventScroll: true });
      const rect = host.getBoundingClientRect();
      origin = { left: rect.left, top: rect.top };
      e.preventDefault();
      const screen = screenOf(e);
      const current = wsRef.current;
      let gesture: Gesture | null = null;
      if (e.button === 1 || state.spaceHeld) {
        gesture = panGesture(context, screen[0], screen[1]);
        host.classList.add('panning');
        state.viewMoving = true;
      } else {
        const sample = sampleOf(e);
        switch (toolOf(current.editing.tool).gesture) {
          case 'stroke':
            gesture = brushGesture(context, sample, screen, e.pointerType === 'pen');
            break;
          case 'erase':
            gesture = eraserGesture(context, sample, screen);
            break;
          case 'fill':
            fillClick(context, sample);
            break;
          case 'select':
            gesture = selectGesture(context, sample);
            break;
        }
      }
      if (!gesture) return;
      state.gesture = gesture;
      state.pointerId = e.pointerId;
      state.buttonMask = e.button === 1 ? 4 : 1;
      try {
        host.setPointerCapture(e.pointerId);
      } catch {
        // A pointer the platform no longer tracks cannot be captured; the gesture still runs.
      }
    };

    const onSamples = (e: PointerEvent) => {
      if (!state.gesture || e.pointerId !== state.pointerId) return;
      const events = eventSamples(e);
      const samples = events.map(sampleOf);
      const screen = events.map(screenOf);
      state.gesture.move(samples, screen);
    };

    const onHoverMove = (e: PointerEvent) => {
      const rect = state.gesture ? origin : host.getBoundingClientRect();
      state.hover = toDocument(state.view, e.clientX - rect.left, e.clientY - rect.top);
      if (!state.hoverRequest) {
        state.hoverRequest = requestAnimationFrame(() => {
          state.hoverRequest = 0;
          wsRef.current.onHover(state.hover);
        });
      }
    };
    const onMove = (e: PointerEvent) => {
      // The web view does not always send the release of the middle button: a move without
      // the gesture's button held ends the gesture there.
      if (state.gesture && e.pointerId === state.pointerId && (e.buttons & state.buttonMask) === 0) {
        onSamples(e);
        end('up');
        return;
      }
      if (!RAW_UPDATES) onSamples(e);
      onHoverMove(e);
    };
    const onLeave = () => {
      if (state.hoverRequest) cancelAnimationFrame(state.hoverRequest);
      state.hoverRequest = 0;
      state.hover = null;
      wsRef.current.onHover(null);
    };
    const onUp = (e: PointerEvent) => {
      if (e.pointerId !== state.pointerId) return;
      onSamples(e);
      end('up');
    };
    const onCancel = (e: PointerEvent) => {
      if (e.pointerId === state.pointerId) end('cancel');
    };
    const onWheel = (e: WheelEvent) => {
      e.preventDefault();
      const rect = host.getBoundingClientRect();
      state.view = zoomAround(state.view, e.clientX - rect.left, e.clientY - rect.top, wheelFactor(e.deltaY, e.deltaMode));
      state.viewMoving = true;
      clearTimeout(state.wheelRest);
      state.wheelRest = window.setTimeout(() => {
        state.wheelRest = 0;
        if (state.gesture && host.classList.contains('panning')) return; // a pan goes on; its end redraws
        state.viewMoving = false;
        scheduleRender();
      }, WHEEL_REST_MS);
      scheduleRender();
    };
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== ' ' || isTypingTarget(e.target)) return;
      state.spaceHeld = e.type === 'keydown';
      // Over the Stage the space bar pans: it must not also press the button that has the focus.
      if (e.target === host || e.target === document.body || state.hover !== null) e.preventDefault();
      host.classList.toggle('space-held', state.spaceHeld);
    };
    const onBlur = () => {
      state.spaceHeld = false;
      host.classList.remove('space-held');
    };

    // One signal takes every listener off again when the Stage goes.
    const listeners = new AbortController();
    const signal = listeners.signal;
    host.addEventListener('pointerdown', onDown, { signal });
    host.addEventListener('pointermove', onMove, { signal });
    if (RAW_UPDATES) host.addEventListener('pointerrawupdate' as 'pointermove', onSamples, { signal });
    host.addEventListener('pointerup', onUp, { signal });
    host.addEventListener('pointercancel', onCancel, { signal });
    host.addEventListener('lostpointercapture', onCancel, { signal });
    host.addEventListener('pointerleave', onLeave, { signal });
    host.addEventListener('wheel', onWheel, { passive: false, signal });
    window.addEventListener('keydown', onKey, { signal });
    window.addEventListener('keyup', onKey, { signal });
    window.addEventListener('blur', onBlur, { signal });
    return () => listeners.abort();
  }, []);

  return (
    <div ref={hostRef} className={`stage tool-${ws.editing.tool}`} tabIndex={0} data-testid="stage">
      <canvas ref={canvasRef} className="stage-canvas" hidden={presented} />
      {presented && <canvas ref={presentedRef} className="stage-canvas" />}
      {/* Layers above the GPU canvas are composited on every frame while shown: the marks and
          the peers' markers show only while they have something to show. */}
      <div ref={inkRef} className="stage-ink" />
      <svg ref={marksRef} className="stage-marks" style={{ display: 'none' }}>
        <polygon ref={outlineRef} className="stage-chosen" />
      </svg>
      <div ref={peersRef} className="stage-peers" style={{ display: 'none' }} />
    </div>
  );
});
