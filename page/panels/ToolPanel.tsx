// The tool panel: the tools, the Colour section (swatch, dropper and swatches) for the brush
// and the fill, the brush size, and the section of the chosen placed symbol.
import { FRAME_THUMB } from '../lipsync/LipSyncDialog';
import { spanAt } from '../model/document';
import { Thumbnail } from '../render/Thumbnail';
import { findInstance } from '../stage/select';
import { dispatchOrToast } from '../workspace/dispatchOrToast';
import { TOOLS, toolOf } from '../workspace/tools';
import type { Workspace } from '../workspace/workspace';
import { fromInputColour, toInputColour } from './colourText';
import './panels.css';
import { positionOf, sizeAt, SLIDER_STEPS } from './sizeScale';

function ColourSection({ ws, which }: { ws: Workspace; which: 'brush' | 'fill' }) {
  const filling = which === 'fill';
  const colour = filling ? ws.editing.fillColour : ws.editing.brushColour;
  const setColour = (next: string) => ws.update(filling ? { fillColour: next } : { brushColour: next });
  return (
    <section className="panel-section colour-section">
      <h3>Colour</h3>
      <div className="colour-row">
        <input
          type="color"
          className="colour-swatch"
          aria-label={filling ? 'Fill colour' : 'Brush colour'}
          value={toInputColour(colour)}
          onChange={(e) => setColour(fromInputColour(e.currentTarget.value, colour))}
        />
        <button type="button" className="dropper" title="Colour picker (I): take a colour from anywhere on the screen" aria-label="Colour picker" onClick={ws.onPick}>
          <svg viewBox="0 0 16 16" width="16" height="16" aria-hidden="true">
            <path d="M10.5 2.5 l3 3 -1.5 1.5 -3 -3 Z M9.5 4.5 l2 2 -6.5 6.5 H3 V11 Z" fill="none" stroke="currentColor" strokeWidth="1.3" strokeLinejoin="round" />
          </svg>
        </button>
      </div>
      <div className="swatches">
        {ws.swatches.map((swatch) => (
          <button
            key={swatch}
            type="button"
            className={swatch === colour ? 'swatch on' : 'swatch'}
            style={{ background: `#${swatch.slice(1, 7)}` }}
            title={swatch}
            aria-label={swatch}
            onClick={() => ws.pickColour(swatch)}
          />
        ))}
      </div>
    </section>
  );
}

function InstanceSection({ ws, instanceId }: { ws: Workspace; instanceId: string }) {
  const placed = findInstance(ws.doc, ws.editing.frame, instanceId);
  const symbol = placed ? ws.doc.library[placed.instance.symbolId] : undefined;
  const thumbs = ws.instanceThumbs;
  // Shows the chosen frame from here on: the instance's key frame gets it as its first frame.
  const showFrame = (frame: number) => {
    if (!placed) return;
    const span = spanAt(placed.layer, ws.editing.frame);
    if (!span) return;
    const elements = span.elements.map((e) => (e.type === 'instance' && e.id === instanceId ? { ...e, firstFrame: frame } : e));
    dispatchOrToast(ws, { type: 'replaceElements', layerId: placed.layer.id, frame: ws.editing.frame, elements });
  };
  return (
    <section className="panel-section instance-section">
      <h3>Symbol</h3>
      <div className="muted">{symbol ? symbol.name : '?'}</div>
      {placed && thumbs ? (
        <div className="instance-frames">
          {thumbs.thumbs.map((items, frame) => (
            <button
              key={frame}
              type="button"
              className={frame === placed.instance.firstFrame ? 'thumb-frame first' : 'thumb-frame'}
              data-frame={frame}
              title={`Show frame ${frame + 1} first`}
              onClick={() => showFrame(frame)}
            >
              <Thumbnail elements={items} box={thumbs.box} size={FRAME_THUMB} background={ws.doc.settings.background} images={ws.doc.images} />
            </button>
          ))}
        </div>
      ) : null}
      <button type="button" title="Put this symbol's mouth frames on its layer in time with a voice" onClick={ws.onLipSync}>
        Lip Sync
      </button>
    </section>
  );
}

export function ToolPanel({ ws }: { ws: Workspace }) {
  const { tool: current, brushSize, instance } = ws.editing;
  const { sized, colour, gesture } = toolOf(current);
  return (
    <div className="tool-panel">
      <section className="panel-section tools">
        {TOOLS.map(({ name: tool, label, title }) => (
          <button key={tool} type="button" className={current === tool ? 'tool on' : 'tool'} data-tool={tool} title={title} aria-pressed={current === tool} onClick={() => ws.update({ tool })}>
            {label}
          </button>
        ))}
      </section>
      {colour ? <ColourSection ws={ws} which={colour} /> : null}
      {sized ? (
        <section className="panel-section size-section">
          <h3>Size</h3>
          <div className="size-row">
            <input
              type="range"
              min={0}
              max={SLIDER_STEPS}
              value={positionOf(brushSize)}
              aria-label="Size"
              onChange={(e) => ws.update({ brushSize: sizeAt(Number(e.currentTarget.value)) })}
            />
            <span className="size-value">{brushSize}</span>
          </div>
        </section>
      ) : null}
      {gesture === 'select' && instance ? <InstanceSection ws={ws} instanceId={instance} /> : null}
    </div>
  );
}
