// One end of the loop range as a frame number (counted from 1 on screen, from 0 inside). A value
// that would pass the other end waits while it is typed and moves that end along when the field
// is left, so typing "12" does not first drag the other end back to 1.
import { useEffect, useState } from 'react';

import type { LoopRange } from '../workspace/workspace';
import { loopWithEnd } from './frameActions';

export function LoopEnd({ loop, end, onChange }: { loop: LoopRange; end: 'from' | 'to'; onChange(loop: LoopRange): void }) {
  const shown = String(loop[end] + 1);
  const [text, setText] = useState(shown);
  useEffect(() => setText(shown), [shown]);

  const frameOf = (value: string) => {
    const n = Math.floor(Number(value));
    return value.trim() !== '' && Number.isFinite(n) && n >= 1 ? n - 1 : null;
  };
  return (
    <input
      className="timeline-loop-end"
      type="number"
      min={1}
      value={text}
      aria-label={end === 'from' ? 'Loop from frame' : 'Loop to frame'}
      onChange={(e) => {
        const value = e.currentTarget.value;
        setText(value);
        const frame = frameOf(value);
        if (frame !== null && (end === 'from' ? frame <= loop.to : frame >= loop.from)) onChange({ ...loop, [end]: frame });
      }}
      onBlur={() => {
        const frame = frameOf(text);
        if (frame === null) setText(shown);
        else if (frame !== loop[end]) onChange(loopWithEnd(loop, end, frame));
      }}
    />
  );
}
