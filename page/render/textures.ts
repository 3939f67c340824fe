// The texture registry: paper grains and brush tips, loaded once, found by name.
import bristles from '../../assets/textures/bristles.png';
import canvas from '../../assets/textures/canvas.png';
import chalk from '../../assets/textures/chalk.png';
import charcoal from '../../assets/textures/charcoal.png';
import coldPress from '../../assets/textures/cold-press.png';
import dry from '../../assets/textures/dry.png';
import fibre from '../../assets/textures/fibre.png';
import fine from '../../assets/textures/fine.png';
import flat from '../../assets/textures/flat.png';
import painterly from '../../assets/textures/painterly.png';
import rough from '../../assets/textures/rough.png';
import sketch from '../../assets/textures/sketch.png';
import { SPLATTER_TIP } from '../../assets/textures/splatter-tip';
import streaks from '../../assets/textures/streaks.png';

export const PAPER_URLS: Readonly<Record<string, string>> = {
  fine,
  'cold-press': coldPress,
  canvas,
  sketch,
  fibre,
};

export const TIP_URLS: Readonly<Record<string, string>> = {
  chalk,
  charcoal,
  dry,
  bristles,
  flat,
  painterly,
  splatter: SPLATTER_TIP,
  rough,
  streaks,
};

export const papers = new Map<string, ImageBitmap>();
export const tips = new Map<string, ImageBitmap>();

async function decode(url: string): Promise<ImageBitmap> {
  const response = await fetch(url);
  if (!response.ok) throw new Error(`texture ${url} could not be loaded`);
  const blob = await response.blob();
  return createImageBitmap(blob, { premultiplyAlpha: 'none', colorSpaceConversion: 'none' });
}

function loadInto(registry: Map<string, ImageBitmap>, urls: Readonly<Record<string, string>>): Promise<void>[] {
  return Object.entries(urls).map(async ([name, url]) => {
    registry.set(name, await decode(url));
  });
}

let loading: Promise<void> | null = null;

// Loads every paper and tip once; every call answers the same promise, which rejects as soon
// as one texture fails (those loaded by then stay registered).
export function loadTextures(): Promise<void> {
  loading ??= Promise.all([...loadInto(papers, PAPER_URLS), ...loadInto(tips, TIP_URLS)]).then(() => undefined);
  return loading;
}
