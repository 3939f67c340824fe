// The playback window: plays the animation the main window sends it, kept in step by its
// messages, and tells the main window when it is ready and when it starts or stops by itself.
import { useEffect, useReducer, useRef, useState } from 'react';

import { paintItems } from '../render/paint2d';
import { emitTo, listen, type UnlistenFn } from '../bridge/events';
import { exposeForTests } from '../bridge/testHooks';
import { documentLength, elementsAt, fps as framesPerSecond, scopedDocument } from '../model';
import type { Document, EffectGroup } from '../model/types';
import { CanvasRenderer } from '../render/CanvasRenderer';
import { parseColour } from '../render/colour';
import { AudioEngine } from '../sound/audioEngine';
import { PLAYER_PLAYING_EVENT, type PlayerPlayingPayload, READY_EVENT } from './playerLink';
import { initialPlayerState, PLAYER_EVENTS, type PlayerState, receive } from './playerState';
import { stepFrame } from './stepFrame';

type Action = { event: string; payload: unknown } | { event: 'local:frame'; frame: number } | { event: 'local:playing'; playing: boolean };

function reduce(state: PlayerState, action: Action): PlayerState {
  if (action.event === 'local:frame') return { ...state, frame: (action as { frame: number }).frame };
  if (action.event === 'local:playing') return { ...state, playing: (action as { playing: boolean }).playing };
  return receive(state, action.event, (action as { payload: unknown }).payload);
}

const PASTEBOARD = '#3b3b3fff';
const MARGIN = 8;

// The page fitted into the canvas, in CSS pixels.
function pageFit(canvas: HTMLCanvasElement, doc: Document) {
  const width = Math.max(1, canvas.clientWidth);
  const height = Math.max(1, canvas.clientHeight);
  const { width: pageWidth, height: pageHeight } = doc.settings;
  const zoom = Math.max(1e-6, Math.min((width - 2 * MARGIN) / pageWidth, (height - 2 * MARGIN) / pageHeight));
  return { width, height, zoom, x: (width - pageWidth * zoom) / 2, y: (height - pageHeight * zoom) / 2 };
}

// Draws one frame on the GPU renderer, or with the plain 2D painter where WebGL2 is missing.
function paint(canvas: HTMLCanvasElement, renderer: CanvasRenderer | null, doc: Document, frame: number, clip: boolean): void {
  const ratio = window.devicePixelRatio || 1;
  const fit = pageFit(canvas, doc);
  const groups: EffectGroup[] = [];
  const elements = elementsAt(doc, frame, { guides: false, groups });
  if (renderer) {
    renderer.resize(fit.width, fit.height, ratio);
    renderer.render({
      view: { x: fit.x, y: fit.y, zoom: fit.zoom, turn: 0 },
      pasteboard: parseColour(PASTEBOARD),
      artboard: { width: doc.settings.width, height: doc.settings.height, background: parseColour(doc.settings.background) },
      elements,
      groups,
      images: doc.images,
      clip,
    });
    return;
  }
  const ctx = canvas.getContext('2d');
  if (!ctx) return;
  canvas.width = Math.max(1, Math.round(fit.width * ratio));
  canvas.height = Math.max(1, Math.round(fit.height * ratio));
  const view = { a: fit.zoom * ratio, b: 0, c: 0, d: fit.zoom * ratio, tx: fit.x * ratio, ty: fit.y * ratio };
  ctx.setTransform(1, 0, 0, 1, 0, 0);
  ctx.fillStyle = PASTEBOARD;
  ctx.fillRect(0, 0, canvas.width, canvas.height);
  ctx.save();
  ctx.setTransform(view.a, view.b, view.c, view.d, view.tx, view.ty);
  ctx.fillStyle = doc.settings.background;
  ctx.fillRect(0, 0, doc.settings.width, doc.settings.height);
  if (clip) {
    ctx.beginPath();
    ctx.rect(0, 0, doc.settings.width, doc.settings.height);
    ctx.clip();
  }
  paintItems(ctx, elements, view, doc.images);
  ctx.restore();
}

export function PlayerWindow() {
  const [state, dispatch] = useReducer(reduce, initialPlayerState);
  const canvas = useRef<HTMLCanvasElement>(null);
  const renderer = useRef<CanvasRenderer | null>(null);
  const [size, resized] = useReducer((n: number) => n + 1, 0);

  useEffect(() => {
    if (!canvas.current) return;
    try {
      renderer.current = new CanvasRenderer(canvas.current, resized);
    } catch {
      renderer.current = null;
    }
    return () => {
      renderer.current?.dispose();
      renderer.current = null;
    };
  }, []);

  const shown = state.doc ? scopedDocument(state.doc, state.symbolId) : null;

  // This window's own sound engine; it stops when playing stops, the scope changes or the
  // window goes away.
  const [audio] = useState(() => (typeof AudioContext === 'undefined' ? null : new AudioEngine()));
  useEffect(() => {
    const stop = () => audio?.stop();
    window.addEventListener('pagehide', stop);
    return () => {
      window.removeEventListener('pagehide', stop);
      stop();
    };
  }, [audio]);
  useEffect(() => () => audio?.stop(), [audio, state.symbolId]);

  // Listen first, then announce: the main window answers `kivo:ready` with the whole state.
  useEffect(() => {
    let live = true;
    const offs: UnlistenFn[] = [];
    void Promise.all(PLAYER_EVENTS.map((event) => listen(event, ({ payload }) => dispatch({ event, payload }))))
      .then((list) => {
        if (!live) return list.forEach((off) => off());
        offs.push(...list);
        return emitTo('main', READY_EVENT, {});
      })
      .catch(() => undefined);
    window.addEventListener('resize', resized);
    return () => {
      live = false;
      offs.forEach((off) => off());
      window.removeEventListener('resize', resized);
    };
  }, []);

  // Playing: count frames from the start frame at the document's rate. The clock restarts only
  // when playing starts or the start frame changes, not when the drawing changes meanwhile.
  const clock = useRef({ playing: false, frame: 0, at: 0, last: null as number | null });
  const [playFrame, setPlayFrame] = useState(state.frame);
  useEffect(() => {
    if (!state.playing || !shown) {
      if (clock.current.playing) audio?.stop();
      clock.current.playing = false;
      setPlayFrame(state.frame);
      return;
    }
    if (!clock.current.playing || clock.current.frame !== state.frame)
      clock.current = { playing: true, frame: state.frame, at: performance.now(), last: null };
    const fps = framesPerSecond(shown.settings);
    const length = documentLength(shown);
    let request = requestAnimationFrame(function tick(now) {
      const elapsed = Math.floor((Math.max(0, now - clock.current.at) / 1000) * fps);
      const next = stepFrame(state.frame, elapsed, length, state.loop);
      // Sound starts with the first frame and again at every wrap back to the start.
      const last = clock.current.last;
      clock.current.last = next;
      if (last === null || next < last) audio?.play(shown, next, state.loop.on ? state.loop.to + 1 : length);
      setPlayFrame(next);
      request = requestAnimationFrame(tick);
    });
    return () => cancelAnimationFrame(request);
  }, [state.playing, state.frame, state.loop, shown, audio]);

  const frame = state.playing ? playFrame : state.frame;

  // Pictures decode once; the frame is drawn again when they are ready.
  const images = shown?.images;
  useEffect(() => {
    if (!images || !renderer.current) return;
    let live = true;
    void renderer.current.prepare(Object.values(images)).then(() => live && resized());
    return () => {
      live = false;
    };
  }, [images]);

  useEffect(() => {
    if (canvas.current && shown) paint(canvas.current, renderer.current, shown, frame, state.clip);
  }, [shown, frame, state.clip, size]);

  exposeForTests('player', { frame, playing: state.playing, doc: shown, pixels: () => renderer.current?.pixels() ?? null });

  const toggle = () => {
    const playing = !state.playing;
    // Stopping keeps the frame that was showing.
    if (!playing) dispatch({ event: 'local:frame', frame });
    dispatch({ event: 'local:playing', playing });
    void emitTo('main', PLAYER_PLAYING_EVENT, { playing } satisfies PlayerPlayingPayload).catch(() => undefined);
  };

  return (
    <main className="player-window" data-window="player" data-frame={frame}>
      <canvas ref={canvas} className="player-canvas" />
      <div className="player-controls">
        <button type="button" onClick={toggle} disabled={!shown}>
          {state.playing ? 'Stop' : 'Play'}
        </button>
        <span className="player-frame">{frame + 1}</span>
      </div>
    </main>
  );
}
