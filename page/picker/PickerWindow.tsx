// The screen colour picker window: see-through over the frozen copy of the screen, with a
// loupe of the pixels under the pointer. A click sends the colour under it; Escape or leaving
// the window sends nothing. Either way the copy is dropped and the window closes.
import { useEffect, useMemo, useRef, useState } from 'react';

import { emit } from '../bridge/events';
import { currentWindow } from '../bridge/windows';
import { colourHex } from './colourHex';
import { LOUPE_CELLS, loupeCentre, type LoupeState, pickerOrigin } from './loupe';
import { PickerSession } from './pickerSession';
import { COLOUR_PICKED, dropScreen, screenPatch } from './screen';
import './picker.css';

interface Shown {
  loupe: LoupeState;
  pixels: Uint8ClampedArray<ArrayBuffer>;
}

export function PickerWindow() {
  const [shown, setShown] = useState<Shown | null>(null);
  const session = useMemo(
    () =>
      new PickerSession(
        pickerOrigin(window.location.search),
        {
          patch: screenPatch,
          sendColour: (colour) => emit(COLOUR_PICKED, colour),
          drop: dropScreen,
          closeWindow: () => currentWindow().close(),
          pointer: () => currentWindow().cursorPosition(),
        },
        { showLoupe: (loupe, pixels) => setShown({ loupe, pixels }) },
        { requestFrame: (run) => requestAnimationFrame(run), ratio: () => window.devicePixelRatio || 1 },
      ),
    [],
  );

  useEffect(() => void session.start(), [session]);

  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape') void session.finish();
    };
    const onBlur = () => void session.finish();
    window.addEventListener('keydown', onKey);
    window.addEventListener('blur', onBlur);
    return () => {
      window.removeEventListener('keydown', onKey);
      window.removeEventListener('blur', onBlur);
    };
  }, [session]);

  return (
    <main
      className="picking"
      data-window="picker"
      onPointerMove={(event) => session.move(event.clientX, event.clientY)}
      onPointerDown={(event) => void session.press(event.clientX, event.clientY)}
    >
      {shown && <Loupe loupe={shown.loupe} pixels={shown.pixels} />}
    </main>
  );
}

export function Loupe({ loupe, pixels }: { loupe: LoupeState; pixels?: Uint8ClampedArray<ArrayBuffer> }) {
  const canvas = useRef<HTMLCanvasElement>(null);
  useEffect(() => {
    const context = canvas.current?.getContext('2d');
    if (context && pixels) context.putImageData(new ImageData(pixels, LOUPE_CELLS, LOUPE_CELLS), 0, 0);
  }, [pixels]);
  const said = colourHex(loupe.colour).slice(0, 7);
  return (
    <div className="loupe" style={loupeCentre(loupe)}>
      <canvas ref={canvas} width={LOUPE_CELLS} height={LOUPE_CELLS} />
      <div className="middle" />
      <div className="said" style={{ background: said }}>
        {said}
      </div>
    </div>
  );
}
