import { renderToStaticMarkup } from 'react-dom/server';
import { describe, expect, it } from 'vitest';

import { colourHex } from './colourHex';
import { clientPoint, LOUPE_CENTRE, loupeCentre, loupePixels, pickerOrigin, screenPoint } from './loupe';
import { Loupe } from './PickerWindow';

describe('colourHex', () => {
  it.each([
    [0xff0000, '#ff0000ff'],
    [0, '#000000ff'],
    [255, '#0000ffff'],
    [0x0a0b0c, '#0a0b0cff'],
    [0xffffff, '#ffffffff'],
  ])('%i is %s', (v, text) => expect(colourHex(v)).toBe(text));
});

describe('the loupe', () => {
  it('takes the centre of a 9 × 9 patch from entry 40', () => expect(LOUPE_CENTRE).toBe(40));

  it('paints entries row-major, opaque, and leaves cells outside the copy transparent', () => {
    const entries = Array.from({ length: 81 }, (_, t) => (t % 2 ? null : 0x102030 + t));
    const pixels = loupePixels(entries);
    expect(pixels.length).toBe(81 * 4);
    // Entry 10 is canvas pixel (1, 1).
    expect([...pixels.slice(10 * 4, 10 * 4 + 4)]).toEqual([0x10, 0x20, 0x30 + 10, 255]);
    expect([...pixels.slice(11 * 4, 11 * 4 + 4)]).toEqual([0, 0, 0, 0]);
    expect([...pixels.slice(80 * 4)]).toEqual([0x10, 0x20, 0x30 + 80, 255]);
  });

  it('shows the centre colour without alpha under the loupe, centred on the pointer', () => {
    const html = renderToStaticMarkup(<Loupe loupe={{ x: 120, y: 45, colour: 0x00ff00 }} />);
    expect(html).toContain(
      'class="loupe" style="left:clamp(42.5px, 120px, calc(100% - 42.5px));top:clamp(42.5px, 45px, calc(100% - 59.5px))"',
    );
    expect(html).toMatch(/<canvas width="9" height="9">/);
    expect(html).toContain('class="middle"');
    expect(html).toContain('<div class="said" style="background:#00ff00">#00ff00</div>');
  });
});

describe('screen points', () => {
  it.each([
    [{ x: 0, y: 0 }, { x: 10, y: 20 }, 1, { x: 10, y: 20 }],
    [{ x: 0, y: 0 }, { x: 10, y: 20 }, 1.5, { x: 15, y: 30 }],
    [{ x: -1920, y: -200 }, { x: 10.4, y: 0.6 }, 1, { x: -1910, y: -199 }],
    [{ x: 100, y: 50 }, { x: 3, y: 3 }, 2, { x: 106, y: 56 }],
  ])('origin %o, pointer %o at ratio %d gives %o', (origin, client, ratio, point) =>
    expect(screenPoint(origin, client, ratio)).toEqual(point),
  );

  it.each([
    [{ x: 0, y: 0 }, { x: 15, y: 30 }, 1.5],
    [{ x: -1920, y: -200 }, { x: -1910, y: -199 }, 1],
    [{ x: 100, y: 50 }, { x: 106, y: 56 }, 2],
  ])('of origin %o: screen %o at ratio %d is the client point that leads back to it', (origin, screen, ratio) =>
    expect(screenPoint(origin, clientPoint(origin, screen, ratio), ratio)).toEqual(screen),
  );

  it('read the origin from the address, a missing value as 0', () => {
    expect(pickerOrigin('?picker&x=-1920&y=30')).toEqual({ x: -1920, y: 30 });
    expect(pickerOrigin('?picker&y=7')).toEqual({ x: 0, y: 7 });
    expect(pickerOrigin('?picker')).toEqual({ x: 0, y: 0 });
  });
});
