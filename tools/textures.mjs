// Kivo's own textures: brush tips and paper grains as 8-bit greyscale PNGs, and the window
// icon as 32 x 32 RGBA. Everything comes from seeded noise, so every run gives the same bytes.
import { crc32, deflateSync } from 'node:zlib';

function chunk(type, data) {
  const out = Buffer.alloc(12 + data.length);
  out.writeUInt32BE(data.length, 0);
  out.write(type, 4, 'latin1');
  Buffer.from(data).copy(out, 8);
  out.writeUInt32BE(crc32(out.subarray(4, 8 + data.length)), 8 + data.length);
  return out;
}

/**
 * An unfiltered 8-bit PNG of `samples` (rows from the top): one grey value a pixel when
 * `channels` is 1, straight RGBA when it is 4.
 */
export function png(width, height, channels, samples) {
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header[8] = 8; // bit depth
  header[9] = channels === 4 ? 6 : 0; // RGBA or greyscale
  const stride = width * channels;
  const raw = Buffer.alloc((stride + 1) * height);
  for (let y = 0; y < height; y++) {
    raw[y * (stride + 1)] = 0; // no filter
    raw.set(samples.subarray(y * stride, (y + 1) * stride), y * (stride + 1) + 1);
  }
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', header),
    chunk('IDAT', deflateSync(raw, { level: 9 })),
    chunk('IEND', Buffer.alloc(0)),
  ]);
}

function random(seed) {
  let s = seed >>> 0;
  return () => {
    s = (s + 0x6d2b79f5) >>> 0;
    let t = s;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

// Value noise that wraps at `cells` cells across `size` pixels, so papers tile seamlessly.
function noiseField(size, cells, seed) {
  const rnd = random(seed);
  const grid = Float32Array.from({ length: cells * cells }, rnd);
  const smooth = (t) => t * t * (3 - 2 * t);
  return (x, y) => {
    const gx = (x / size) * cells;
    const gy = (y / size) * cells;
    const x0 = Math.floor(gx), y0 = Math.floor(gy);
    const tx = smooth(gx - x0), ty = smooth(gy - y0);
    const at = (i, j) => grid[(((j % cells) + cells) % cells) * cells + (((i % cells) + cells) % cells)];
    const a = at(x0, y0) + (at(x0 + 1, y0) - at(x0, y0)) * tx;
    const b = at(x0, y0 + 1) + (at(x0 + 1, y0 + 1) - at(x0, y0 + 1)) * tx;
    return a + (b - a) * ty;
  };
}

function fractal(size, baseCells, octaves, seed) {
  const layers = Array.from({ length: octaves }, (_, i) => noiseField(size, baseCells << i, seed + i * 7919));
  return (x, y) => {
    let sum = 0, weight = 0, amp = 1;
    for (const layer of layers) {
      sum += layer(x, y) * amp;
      weight += amp;
      amp *= 0.5;
    }
    return sum / weight;
  };
}

const clamp = (v) => Math.max(0, Math.min(255, Math.round(v)));

function image(size, shade) {
  const grey = new Uint8Array(size * size);
  for (let y = 0; y < size; y++) for (let x = 0; x < size; x++) grey[y * size + x] = clamp(shade(x, y) * 255);
  return grey;
}

// Tips: white is paint. `edge` fades a disc of radius r out over `soft` pixels.
const TIP = 256;
const C = TIP / 2;
const disc = (x, y, r, soft) => {
  const d = Math.hypot(x + 0.5 - C, y + 0.5 - C);
  return Math.max(0, Math.min(1, (r - d) / soft));
};

const tipShades = {
  chalk: () => {
    const n = fractal(TIP, 32, 3, 11);
    return (x, y) => disc(x, y, 112, 10) * Math.min(1, Math.max(0, (n(x, y) - 0.3) * 2.4));
  },
  charcoal: () => {
    const grain = fractal(TIP, 64, 2, 23);
    const streak = noiseField(TIP, 8, 29);
    return (x, y) => disc(x, y, 116, 14) * Math.min(1, Math.max(0, grain(x, y) * 1.6 - 0.35 + streak(x * 0.2, y) * 0.3));
  },
  dry: () => {
    const n = fractal(TIP, 16, 4, 37);
    return (x, y) => disc(x, y, 110, 6) * (n(x, y) > 0.47 ? 1 : 0.1);
  },
  bristles: () => {
    const rnd = random(41);
    const dots = Array.from({ length: 48 }, () => {
      const a = rnd() * Math.PI * 2, r = Math.sqrt(rnd()) * 100;
      return [C + Math.cos(a) * r, C + Math.sin(a) * r, 6 + rnd() * 10, 0.5 + rnd() * 0.5];
    });
    return (x, y) => {
      let v = 0;
      for (const [cx, cy, r, s] of dots) v = Math.max(v, s * Math.max(0, Math.min(1, (r - Math.hypot(x - cx, y - cy)) / 3)));
      return v;
    };
  },
  flat: () => (x, y) => {
    const dx = Math.max(0, Math.abs(x + 0.5 - C) - 96), dy = Math.max(0, Math.abs(y + 0.5 - C) - 30);
    return Math.max(0, Math.min(1, (8 - Math.hypot(dx, dy)) / 8));
  },
  painterly: () => {
    const edge = noiseField(TIP, 6, 53);
    const body = fractal(TIP, 8, 3, 59);
    return (x, y) => {
      const a = Math.atan2(y - C, x - C);
      const r = 88 + 28 * edge(((a + Math.PI) / (2 * Math.PI)) * TIP, 0);
      return disc(x, y, r, 12) * (0.55 + 0.45 * body(x, y));
    };
  },
  rough: () => {
    const edge = noiseField(TIP, 24, 61);
    return (x, y) => {
      const a = Math.atan2(y - C, x - C);
      return disc(x, y, 96 + 24 * edge(((a + Math.PI) / (2 * Math.PI)) * TIP, 3), 2);
    };
  },
  streaks: () => {
    const lines = noiseField(TIP, 48, 67);
    return (x, y) => disc(x, y, 112, 10) * Math.max(0, Math.min(1, lines(0, y) * 2 - 0.4));
  },
  splatter: () => {
    const rnd = random(71);
    const drops = Array.from({ length: 60 }, () => {
      const a = rnd() * Math.PI * 2, r = Math.pow(rnd(), 0.7) * 118;
      return [C + Math.cos(a) * r, C + Math.sin(a) * r, 2 + Math.pow(rnd(), 3) * 18];
    });
    return (x, y) => {
      let v = 0;
      for (const [cx, cy, r] of drops) v = Math.max(v, Math.max(0, Math.min(1, (r - Math.hypot(x - cx, y - cy)) / 1.5)));
      return v;
    };
  },
};

// Papers: grey is the height of the grain, white the top.
const paperShades = {
  fine: [280, () => { const n = fractal(280, 35, 3, 101); return (x, y) => 0.55 + 0.45 * n(x, y); }],
  fibre: [512, () => {
    const rnd = random(103);
    const base = fractal(512, 16, 3, 107);
    // Fibres are drawn once into a wrapping field, a soft line of about two pixels each.
    const field = new Float32Array(512 * 512);
    for (let f = 0; f < 140; f++) {
      const cx = rnd() * 512, cy = rnd() * 512, a = rnd() * Math.PI, len = 20 + rnd() * 60;
      const ux = Math.cos(a), uy = Math.sin(a);
      for (let t = -len; t <= len; t += 0.5) {
        for (let w = -1.5; w <= 1.5; w += 0.5) {
          const px = Math.round(cx + ux * t - uy * w), py = Math.round(cy + uy * t + ux * w);
          const i = (((py % 512) + 512) % 512) * 512 + (((px % 512) + 512) % 512);
          field[i] = Math.max(field[i], 1 - Math.abs(w) / 1.5);
        }
      }
    }
    return (x, y) => 0.6 + 0.3 * base(x, y) + 0.1 * field[y * 512 + x];
  }],
  sketch: [512, () => { const n = fractal(512, 64, 3, 109); return (x, y) => 0.45 + 0.55 * n(x, y); }],
  'cold-press': [512, () => { const n = fractal(512, 16, 4, 113); return (x, y) => 0.35 + 0.65 * n(x, y); }],
  canvas: [512, () => {
    const n = fractal(512, 32, 2, 127);
    const k = (2 * Math.PI * 64) / 512;
    return (x, y) => {
      const weave = Math.abs(Math.sin(x * k)) * 0.5 + Math.abs(Math.sin(y * k)) * 0.5;
      return 0.4 + 0.4 * weave + 0.2 * n(x, y);
    };
  }],
};

/** Every texture file: name → PNG bytes (tips, then papers; the splatter tip is apart). */
export function makeTextures() {
  const files = {};
  for (const [name, make] of Object.entries(tipShades)) {
    if (name !== 'splatter') files[name] = png(TIP, TIP, 1, image(TIP, make()));
  }
  for (const [name, [size, make]] of Object.entries(paperShades)) files[name] = png(size, size, 1, image(size, make()));
  return files;
}

/** The splatter tip as an inline PNG address. */
export function splatterTipAddress() {
  return 'data:image/png;base64,' + png(TIP, TIP, 1, image(TIP, tipShades.splatter())).toString('base64');
}

/** The window icon: 32 × 32 RGBA, rows from the top: a rounded tile with a pen stroke. */
export function makeIcon() {
  const out = new Uint8Array(32 * 32 * 4);
  for (let y = 0; y < 32; y++) {
    for (let x = 0; x < 32; x++) {
      const dx = Math.max(0, Math.abs(x + 0.5 - 16) - 10), dy = Math.max(0, Math.abs(y + 0.5 - 16) - 10);
      const tile = Math.max(0, Math.min(1, 5.5 - Math.hypot(dx, dy)));
      // A wave drawn across the tile.
      const wave = 16 + 6 * Math.sin(((x - 4) / 24) * Math.PI * 2);
      const pen = x > 6 && x < 26 ? Math.max(0, Math.min(1, 2 - Math.abs(y + 0.5 - wave))) : 0;
      const i = (y * 32 + x) * 4;
      out[i] = clamp(232 * (1 - pen) + 255 * pen);
      out[i + 1] = clamp(96 * (1 - pen) + 255 * pen);
      out[i + 2] = clamp(48 * (1 - pen) + 255 * pen);
      out[i + 3] = clamp(tile * 255);
    }
  }
  return out;
}
