// A small picture of some elements, fitted into their box on a background colour.
import { useEffect, useReducer, useRef } from 'react';

import type { Element, Picture, RenderItem } from '../model/types';
import { fitBox, paintItems, PICTURES_READY_EVENT } from './paint2d';

export interface ThumbnailProps {
  elements: readonly (Element | RenderItem)[];
  box: readonly [number, number, number, number] | null;
  // CSS pixels, both sides.
  size: number;
  background: string;
  images?: Readonly<Record<string, Picture>>;
}

export function Thumbnail({ elements, box, size, background, images = {} }: ThumbnailProps) {
  const canvas = useRef<HTMLCanvasElement>(null);
  const [picturesReady, picturesSettled] = useReducer((n: number) => n + 1, 0);

  useEffect(() => {
    window.addEventListener(PICTURES_READY_EVENT, picturesSettled);
    return () => window.removeEventListener(PICTURES_READY_EVENT, picturesSettled);
  }, []);

  useEffect(() => {
    const target = canvas.current;
    const ctx = target?.getContext('2d');
    if (!target || !ctx) return;
    const ratio = window.devicePixelRatio || 1;
    const pixels = Math.max(1, Math.round(size * ratio));
    if (target.width !== pixels) target.width = pixels;
    if (target.height !== pixels) target.height = pixels;
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    ctx.fillStyle = background;
    ctx.clearRect(0, 0, pixels, pixels);
    ctx.fillRect(0, 0, pixels, pixels);
    if (box) paintItems(ctx, elements, fitBox(box, pixels, pixels, 2 * ratio), images);
  }, [elements, box, size, background, images, picturesReady]);

  return <canvas ref={canvas} className="thumbnail" style={{ width: size, height: size }} />;
}
