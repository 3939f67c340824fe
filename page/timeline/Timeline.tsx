// The timeline panel: play controls with the record button, frame actions, the loop range,
// the layer rows and the frame grid with spans, key frames, holds and sound spans.
import { type MouseEvent, type ReactNode, type RefObject, useEffect, useMemo, useRef, useState } from 'react';

import { dispatchOrToast } from '../workspace/dispatchOrToast';
import type { Workspace } from '../workspace/workspace';
import { documentLength, fps as framesPerSecond } from '../model/document';
import { newId } from '../model/ids';
import type { Command, Layer, Span } from '../model/types';
import { onionOn } from '../stage/onion';
import { addLayerCommand, blankKeyAction, chooseLayer, frameCommand, type FrameAction } from './frameActions';
import { EyeIcon, LockIcon } from './icons';
import { LoopEnd } from './LoopEnd';
import { Waveform } from './Waveform';
import './timeline.css';

/** Width of one frame's column and height of one row, CSS pixels. */
const FRAME_WIDTH = 14;
/** Height of a span's waveform, CSS pixels. */
const WAVE_HEIGHT = 16;
/** Frames shown past the end of the open timeline, room to draw on. */
const ROOM = 30;
/** Width assumed for the frame grid before it is laid out, CSS pixels. */
const UNMEASURED_WIDTH = 2560;
/** Columns numbered beyond either side of what shows, so a scroll never bares an unnumbered edge. */
const RULER_MARGIN = 20;

/** The ruler's numbered frames (the first, then every fifth) from `first` to `last`: the panel
 *  numbers only what it shows, so a timeline of any length costs the same to draw. */
export function rulerFrames(first: number, last: number): number[] {
  const out: number[] = [];
  if (first <= 0 && last >= 0) out.push(0);
  for (let f = Math.max(4, Math.ceil((first + 1) / 5) * 5 - 1); f <= last; f += 5) out.push(f);
  return out;
}

/** The frame columns the scrolling body shows, as [first, last], followed through scrolls and resizes. */
function useShownFrames(body: RefObject<HTMLDivElement | null>, frames: number): [number, number] {
  const [view, setView] = useState({ left: 0, width: UNMEASURED_WIDTH });
  useEffect(() => {
    const element = body.current;
    if (!element) return;
    const measure = () => setView({ left: element.scrollLeft, width: element.clientWidth || UNMEASURED_WIDTH });
    measure();
    element.addEventListener('scroll', measure, { passive: true });
    const resize = typeof ResizeObserver === 'undefined' ? null : new ResizeObserver(measure);
    resize?.observe(element);
    return () => {
      element.removeEventListener('scroll', measure);
      resize?.disconnect();
    };
  }, [body]);
  const first = Math.max(0, Math.floor(view.left / FRAME_WIDTH) - RULER_MARGIN);
  const last = Math.min(frames - 1, Math.ceil((view.left + view.width) / FRAME_WIDTH) + RULER_MARGIN);
  return [first, last];
}

const RECORD_TIPS = {
  recording: 'Stop recording',
  ready: 'Live record: the animation plays while the microphone runs, and what you say lands on these frames',
  none: 'Live record: choose an audio layer first',
};

/** How many folders hold the layer; `byId` indexes `layers` (built once a render, not once a row). */
function depthOf(layers: readonly Layer[], byId: ReadonlyMap<string, Layer>, layer: Layer): number {
  let depth = 0;
  let parent = layer.parentId === undefined ? undefined : byId.get(layer.parentId);
  while (parent && depth < layers.length) {
    depth++;
    parent = parent.parentId === undefined ? undefined : byId.get(parent.parentId);
  }
  return depth;
}

function run(ws: Workspace, command: Command | null): void {
  if (command) dispatchOrToast(ws, command);
}

// A switch in a layer's row; its click belongs to the switch alone, not to the row.
function LayerToggle(props: {
  label: string;
  pressed: boolean;
  className: string;
  title: string;
  onToggle: () => void;
  children: ReactNode;
}) {
  return (
    <button
      type="button"
      className={props.className}
      title={props.title}
      aria-label={props.label}
      aria-pressed={props.pressed}
      onClick={(e) => {
        e.stopPropagation();
        props.onToggle();
      }}
    >
      {props.children}
    </button>
  );
}

function SpanBox({ span, layer, soundName, peaks, fps }: { span: Span; layer: Layer; soundName: string | undefined; peaks: Float32Array | null; fps: number }) {
  const filled = span.elements.length > 0;
  const classes = ['timeline-span', filled ? 'filled' : 'blank', span.sound ? 'sound' : '', layer.kind === 'audio' ? 'audio' : ''];
  return (
    <div
      className={classes.filter(Boolean).join(' ')}
      style={{ left: span.start * FRAME_WIDTH, width: span.duration * FRAME_WIDTH }}
      data-start={span.start}
      data-duration={span.duration}
      title={span.sound ? soundName : span.label}
    >
      {span.sound && peaks ? (
        <Waveform peaks={peaks} offsetFrames={span.sound.offset} frames={span.duration} fps={fps} frameWidth={FRAME_WIDTH} height={WAVE_HEIGHT} />
      ) : null}
      <span className="timeline-key" />
      {span.sound && soundName ? <span className="timeline-sound-name">{soundName}</span> : null}
      {span.duration > 1 ? <span className="timeline-hold-end" /> : null}
    </div>
  );
}

export function Timeline({ ws }: { ws: Workspace }) {
  const { doc } = ws;
  const { frame, loop } = ws.editing;
  const layers = doc.root.layers;
  const length = documentLength(doc);
  const frames = Math.max(length + ROOM, frame + ROOM, loop.on ? loop.to + 1 : 0);
  const lead = ws.chosenLayers[ws.chosenLayers.length - 1];
  const chosen = useMemo(() => new Set(ws.chosenLayers), [ws.chosenLayers]);
  const byId = useMemo(() => new Map(layers.map((l) => [l.id, l])), [layers]);
  const gridWidth = frames * FRAME_WIDTH;
  const body = useRef<HTMLDivElement>(null);
  const [firstShown, lastShown] = useShownFrames(body, frames);

  const frameAt = (e: MouseEvent<HTMLElement>) => {
    const rect = e.currentTarget.getBoundingClientRect();
    return Math.max(0, Math.min(frames - 1, Math.floor((e.clientX - rect.left) / FRAME_WIDTH)));
  };
  const onRowClick = (layer: Layer) => (e: MouseEvent<HTMLElement>) => {
    ws.setFrame(frameAt(e));
    ws.setChosenLayers(chooseLayer(ws.chosenLayers, layer.id, false));
  };
  const onNameClick = (layer: Layer) => (e: MouseEvent<HTMLElement>) => {
    ws.setChosenLayers(chooseLayer(ws.chosenLayers, layer.id, e.ctrlKey || e.metaKey || e.shiftKey));
  };
  const frameAction = (action: FrameAction) => () => run(ws, frameCommand(action, ws.chosenLayers, frame));
  const blankKey = () => {
    const { command, frame: at } = blankKeyAction(doc, ws.chosenLayers, frame);
    if (command && dispatchOrToast(ws, command) && at !== frame) ws.setFrame(at);
  };
  const addLayer = (kind: 'line' | 'audio') => () => {
    const id = newId();
    if (dispatchOrToast(ws, addLayerCommand(doc, kind, id, lead))) ws.setChosenLayers([id]);
  };
  const ruler = rulerFrames(firstShown, lastShown);
  const marker = { left: frame * FRAME_WIDTH, width: FRAME_WIDTH };

  return (
    <div className="timeline">
      <div className="timeline-controls">
        <button type="button" className={ws.editing.playing ? 'timeline-play on' : 'timeline-play'} onClick={ws.togglePlaying} title={ws.editing.playing ? 'Stop' : 'Play'}>
          {ws.editing.playing ? '■ Stop' : '▶ Play'}
        </button>
        <button
          type="button"
          className={ws.recording ? 'timeline-record recording' : 'timeline-record'}
          disabled={!ws.canRecord}
          title={ws.recording ? RECORD_TIPS.recording : ws.canRecord ? RECORD_TIPS.ready : RECORD_TIPS.none}
          onClick={ws.onRecord}
        >
          {ws.recording ? '■ Recording' : '● Record'}
        </button>
        <label className="timeline-window-mode" title="Play the animation in the playback window instead of here">
          <input type="checkbox" checked={ws.editing.windowMode} onChange={(e) => ws.setWindowMode(e.currentTarget.checked)} />
          Playback Window
        </label>
        <label className="timeline-onion" title="Show the layer's previous and next drawings faintly">
          <input
            type="checkbox"
            checked={onionOn(ws.editing.viewExtras.onion)}
            onChange={(e) => ws.update({ viewExtras: { ...ws.editing.viewExtras, onion: e.currentTarget.checked } })}
          />
          Onion Skin
        </label>
        <span className="timeline-gap" />
        <button type="button" onClick={frameAction('insertFrame')} title="Insert a frame on the chosen layers">
          Insert Frame
        </button>
        <button type="button" onClick={blankKey} title="Insert a blank key frame on the chosen layers (on the next frame where there is a key)">
          Blank Key Frame
        </button>
        <button type="button" onClick={frameAction('removeFrame')} title="Remove the frame from the chosen layers">
          Remove Frame
        </button>
        <span className="timeline-gap" />
        <label className="timeline-loop">
          <input type="checkbox" checked={loop.on} onChange={(e) => ws.setLoop({ ...loop, on: e.currentTarget.checked })} />
          Loop
        </label>
        <LoopEnd loop={loop} end="from" onChange={ws.setLoop} />
        <span>to</span>
        <LoopEnd loop={loop} end="to" onChange={ws.setLoop} />
        <span className="timeline-gap" />
        <span className="timeline-frame-number">
          Frame {frame + 1} / {Math.max(length, frame + 1)}
        </span>
      </div>
      <div className="timeline-body" ref={body}>
        <div className="timeline-head-row">
          <div className="timeline-corner">
            <button type="button" onClick={addLayer('line')} title="Add a drawing layer">
              + Layer
            </button>
            <button type="button" onClick={addLayer('audio')} title="Add a sound layer">
              + Audio
            </button>
          </div>
          <div className="timeline-ruler" style={{ width: gridWidth }} onClick={(e) => ws.setFrame(frameAt(e))}>
            {loop.on ? (
              <div className="timeline-loop-range" style={{ left: loop.from * FRAME_WIDTH, width: (loop.to - loop.from + 1) * FRAME_WIDTH }} />
            ) : null}
            {ruler.map((f) => (
              <span key={f} className="timeline-ruler-number" style={{ left: f * FRAME_WIDTH }}>
                {f + 1}
              </span>
            ))}
            <div className="timeline-current" style={marker} />
            {ws.others.map((other, i) => (
              <div key={i} className="timeline-other-bar" style={{ left: other.frame * FRAME_WIDTH, width: FRAME_WIDTH, background: other.colour }} />
            ))}
          </div>
        </div>
        {layers.map((layer) => (
          <div key={layer.id} className={`timeline-row${chosen.has(layer.id) ? ' chosen' : ''}${layer.id === lead ? ' lead' : ''}`} data-layer={layer.id}>
            <div className="timeline-layer" style={{ paddingLeft: 6 + depthOf(layers, byId, layer) * 12 }} onClick={onNameClick(layer)}>
              <span className="timeline-layer-name">{layer.name}</span>
              <span className="timeline-layer-kind">{layer.kind}</span>
              <LayerToggle
                label="Visible"
                pressed={layer.visible}
                className={layer.visible ? 'timeline-toggle' : 'timeline-toggle off'}
                title={layer.visible ? 'Hide this layer' : 'Show this layer'}
                onToggle={() => run(ws, { type: 'setLayerVisible', layerId: layer.id, visible: !layer.visible })}
              >
                <EyeIcon open={layer.visible} />
              </LayerToggle>
              <LayerToggle
                label="Locked"
                pressed={layer.locked}
                className={layer.locked ? 'timeline-toggle on' : 'timeline-toggle'}
                title={layer.locked ? 'Unlock this layer' : 'Lock this layer'}
                onToggle={() => run(ws, { type: 'setLayerLocked', layerId: layer.id, locked: !layer.locked })}
              >
                <LockIcon locked={layer.locked} />
              </LayerToggle>
            </div>
            <div className="timeline-cells" style={{ width: gridWidth }} onClick={onRowClick(layer)}>
              {layer.spans.map((span) => (
                <SpanBox
                  key={span.start}
                  span={span}
                  layer={layer}
                  soundName={span.sound ? doc.sounds[span.sound.id]?.name : undefined}
                  peaks={span.sound && doc.sounds[span.sound.id] ? (ws.peaks?.(doc.sounds[span.sound.id]!) ?? null) : null}
                  fps={framesPerSecond(doc.settings)}
                />
              ))}
              <div className="timeline-current" style={marker} />
              {ws.others.map((other, i) => (
                <div key={i} className="timeline-other-line" style={{ left: other.frame * FRAME_WIDTH + FRAME_WIDTH / 2, background: other.colour }} />
              ))}
            </div>
          </div>
        ))}
      </div>
    </div>
  );
}
