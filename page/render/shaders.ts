// The renderer's GLSL. Colours travel premultiplied between passes; textures from files are
// straight and premultiplied when sampled.
import { COVERAGE_LEVELS } from './targets';

const COVERAGE_STEPS = COVERAGE_LEVELS - 1;

const CLIP_VARYINGS = `
uniform mat3 uClip;   // document → clip box, inside where both coordinates lie in [-0.5, 0.5]
out vec2 vClip;
`;

const CLIP_TEST = `
uniform bool uClipOn;
in vec2 vClip;
void clipTest() {
  if (uClipOn && (abs(vClip.x) > 0.5 || abs(vClip.y) > 0.5)) discard;
}
`;

/** Geometry in an element's own space, placed by uItem into the document and by uView on screen. */
export const SOLID_VS = `#version 300 es
in vec2 aPos;
uniform mat3 uItem;
uniform mat3 uView;
${CLIP_VARYINGS}
void main() {
  vec3 doc = uItem * vec3(aPos, 1.0);
  vClip = (uClip * doc).xy;
  gl_Position = vec4((uView * doc).xy, 0.0, 1.0);
}`;

export const SOLID_FS = `#version 300 es
precision highp float;
uniform vec4 uColor; // premultiplied
${CLIP_TEST}
out vec4 outColor;
void main() {
  clipTest();
  outColor = uColor;
}`;

/** Which form of the stroke shaders a draw needs: each leaves out what its draws never use. */
export interface StrokeShading {
  /** A see-through stroke, painted once by depth (see `strokesFragment`). */
  readonly depthByCoverage: boolean;
  /** The placement keeps shapes, so a device pixel is one length everywhere (uPixelsPerUnit). */
  readonly keeps: boolean;
  /** The clip box is tested per pixel. */
  readonly clip: boolean;
}

/**
 * A run of strokes in one draw: each vertex carries its stroke's colour and its place in the
 * run, which sets its depth (each stroke nearer than the one before, so a stroke paints each
 * pixel once however its own triangles overlap, and still covers the strokes beneath it).
 * Under a placement that keeps shapes the distances are turned into device pixels here, a
 * band's already half a pixel out: what is linear across a piece costs nothing per pixel.
 */
export function strokesVertex(keeps: boolean): string {
  return `#version 300 es
in vec2 aPos;
in vec4 aShape;   // where the piece's edges lie (see the fragment shader)
in vec4 aColour;  // premultiplied
in float aLayer;
in vec2 aPiece;   // the split between a quad's two bands; a disc's radius (0 for a band)
uniform mat3 uPlace; // element → clip space
uniform float uDepthBase; // window depth of the run's first stroke
uniform float uDepthStep;
uniform float uPixelsPerUnit;
flat out vec4 vColour;
out vec4 vShape;
// The split and the radius share one varying, each triangle setting up one fewer: the
// radius is the same at a disc's three corners, so it comes through unchanged.
out vec2 vPiece;
void main() {
  vColour = aColour;
  ${keeps ? `vShape = aShape * uPixelsPerUnit + (aPiece.y > 0.0 ? 0.0 : 0.5);
  vPiece = vec2(aPiece.x, aPiece.y * uPixelsPerUnit);` : `vShape = aShape;
  vPiece = aPiece;`}
  gl_Position = vec4((uPlace * vec3(aPos, 1.0)).xy, (uDepthBase - aLayer * uDepthStep) * 2.0 - 1.0, 1.0);
}`;
}

/**
 * A pixel's coverage by one piece of a stroke, from how far inside the piece it lies: a band
 * by its distances inside its two edges (x, y; or z, w for the second band of a quad, on the
 * far side of the split), a disc by its offset from the centre (x, y) and the radius. Half a
 * pixel either side of an edge smooths it; a piece thinner than a pixel covers its width.
 *
 * An opaque stroke's pieces simply go down one over another: inside the stroke they cover
 * whole pixels of its own colour, and only where two pieces' smoothed edges cross does a pixel
 * take a little more than either. With `depthByCoverage` (a see-through stroke, which would
 * show every overlap) the piece that covers a pixel more lies nearer: drawn once for its
 * depths and once more for the pixels of equal depth, each pixel takes the most coverage any
 * of the stroke's pieces gives it, as its one outline would.
 *
 * The software rasteriser runs both sides of every branch, so what a form never needs (the
 * per-pixel scale, the clip test) is left out of its source rather than switched off.
 */
export function strokesFragment({ depthByCoverage, keeps, clip }: StrokeShading): string {
  const cover = keeps
    ? `// Distances in device pixels, a band's half a pixel out already.
  float cover;
  float radius = vPiece.y;
  if (radius > 0.0) {
    cover = clamp(radius - length(vShape.xy) + 0.5, 0.0, 1.0) * min(1.0, 2.0 * radius);
  } else {
    vec2 inside = clamp(vPiece.x >= 0.0 ? vShape.zw : vShape.xy, 0.0, 1.0);
    cover = inside.x + inside.y - 1.0;
  }`
    : `// Pixels per element unit along each distance, from how the values change from pixel to pixel.
  vec4 across = dFdx(vShape);
  vec4 down = dFdy(vShape);
  float cover;
  float radius = vPiece.y;
  if (radius > 0.0) {
    float from = length(vShape.xy);
    vec2 toward = from > 0.0 ? vShape.xy / from : vec2(1.0, 0.0);
    float scale = 1.0 / max(length(toward.x * vec2(across.x, down.x) + toward.y * vec2(across.y, down.y)), 1e-9);
    cover = clamp((radius - from) * scale + 0.5, 0.0, 1.0) * min(1.0, 2.0 * radius * scale);
  } else {
    bool second = vPiece.x >= 0.0;
    vec2 edges = second ? vShape.zw : vShape.xy;
    vec4 gradient = second ? vec4(across.zw, down.zw) : vec4(across.xy, down.xy);
    vec2 scale = 1.0 / max(vec2(length(gradient.xz), length(gradient.yw)), 1e-9);
    vec2 inside = clamp(edges * scale + 0.5, 0.0, 1.0);
    cover = inside.x + inside.y - 1.0;
  }`;
  return `#version 300 es
precision highp float;
flat in vec4 vColour;
in vec4 vShape;
in vec2 vPiece; // the split, the radius
uniform float uLevelStep; // depth from one coverage level to the next
uniform mat3 uWindowClip; // window pixels → the clip box's square
out vec4 outColor;
void main() {
  ${clip ? `// The clip box from the pixel's place: a varying less to set up for every triangle.
  vec2 clip = (uWindowClip * vec3(gl_FragCoord.xy, 1.0)).xy;
  if (abs(clip.x) > 0.5 || abs(clip.y) > 0.5) discard;` : ''}
  ${cover}
  if (cover <= 0.0) discard;
  ${depthByCoverage ? `gl_FragDepth = gl_FragCoord.z - floor(cover * ${COVERAGE_STEPS}.0 + 0.5) * uLevelStep;` : ''}
  outColor = vColour * cover;
}`;
}

/**
 * A strip across one edge of a filled shape, a device pixel either side: the fill's stencil
 * says which side of the edge a pixel lies on, and its distance from the edge how much of it
 * the shape covers.
 */
export const SHAPE_EDGE_VS = `#version 300 es
in vec2 aPos;
in vec2 aNormal; // unit, across the edge
in float aSide;  // -1 or 1
uniform mat3 uItem;
uniform mat3 uView;
uniform float uFringe; // a device pixel in element units
${CLIP_VARYINGS}
out float vAcross;
void main() {
  vAcross = aSide * uFringe;
  vec3 doc = uItem * vec3(aPos + aNormal * vAcross, 1.0);
  vClip = (uClip * doc).xy;
  gl_Position = vec4((uView * doc).xy, 0.0, 1.0);
}`;

export const SHAPE_EDGE_FS = `#version 300 es
precision highp float;
uniform vec4 uColor; // premultiplied
uniform bool uInside;
in float vAcross;
${CLIP_TEST}
out vec4 outColor;
void main() {
  clipTest();
  float away = abs(vAcross) / max(length(vec2(dFdx(vAcross), dFdy(vAcross))), 1e-9);
  // Beyond half a pixel the edge changes nothing: the fill (or nothing) has the pixel.
  if (away >= 0.5) discard;
  outColor = uColor * (uInside ? 0.5 + away : 0.5 - away);
}`;

/**
 * A picture or a raster tile: a rectangle of the element's space with its texture. A picture's
 * rectangle is grown by a device pixel (uPad, in element units along each side; 0 for tiles,
 * which meet their neighbours edge to edge) and its edge pixels covered as far as they lie inside.
 */
export const PICTURE_VS = `#version 300 es
in vec2 aPos; // 0..1 over the rectangle
uniform vec2 uSize;
uniform vec2 uPad;
uniform mat3 uItem;
uniform mat3 uView;
${CLIP_VARYINGS}
out vec2 vLocal;
void main() {
  vLocal = mix(-uPad, uSize + uPad, aPos);
  vec3 doc = uItem * vec3(vLocal, 1.0);
  vClip = (uClip * doc).xy;
  gl_Position = vec4((uView * doc).xy, 0.0, 1.0);
}`;

export const PICTURE_FS = `#version 300 es
precision highp float;
uniform sampler2D uTexture; // straight alpha, top row first
uniform float uAlpha;
uniform vec2 uSize;
uniform vec2 uPad;
${CLIP_TEST}
in vec2 vLocal;
out vec4 outColor;
void main() {
  clipTest();
  vec4 c = texture(uTexture, vLocal / uSize);
  float cover = 1.0;
  if (uPad.x > 0.0 && uPad.y > 0.0) {
    vec2 inside = clamp(min(vLocal, uSize - vLocal) / uPad + 0.5, 0.0, 1.0);
    cover = inside.x * inside.y;
  }
  outColor = vec4(c.rgb * c.a, c.a) * (uAlpha * cover);
}`;

/** Brush dabs, one instance each: a tip image turned, squashed and scaled at a point. */
export const DAB_VS = `#version 300 es
in vec2 aCorner;      // -0.5..0.5
in vec4 aDab;         // x, y, diameter, angle (radians)
in vec4 aDabColour;   // flow, hue shift, saturation shift, value shift
uniform mat3 uItem;
uniform mat3 uView;
uniform float uRoundness;
out vec2 vLocal;
flat out vec4 vDabColour;
void main() {
  vec2 q = aCorner * vec2(1.0, max(uRoundness, 0.05)) * aDab.z;
  float c = cos(aDab.w), s = sin(aDab.w);
  vec2 p = aDab.xy + vec2(c * q.x - s * q.y, s * q.x + c * q.y);
  vLocal = aCorner * 2.0; // -1..1 across the tip
  vDabColour = aDabColour;
  gl_Position = vec4((uView * (uItem * vec3(p, 1.0))).xy, 0.0, 1.0);
}`;

export const DAB_FS = `#version 300 es
precision highp float;
uniform sampler2D uTip;  // white is paint
uniform bool uHasTip;
uniform float uHardness;
uniform vec3 uColour;    // straight
in vec2 vLocal;
flat in vec4 vDabColour;
out vec4 outColor;

vec3 toHsv(vec3 c) {
  vec4 K = vec4(0.0, -1.0 / 3.0, 2.0 / 3.0, -1.0);
  vec4 p = mix(vec4(c.bg, K.wz), vec4(c.gb, K.xy), step(c.b, c.g));
  vec4 q = mix(vec4(p.xyw, c.r), vec4(c.r, p.yzx), step(p.x, c.r));
  float d = q.x - min(q.w, q.y);
  return vec3(abs(q.z + (q.w - q.y) / (6.0 * d + 1e-10)), d / (q.x + 1e-10), q.x);
}
vec3 toRgb(vec3 c) {
  vec3 p = abs(fract(c.xxx + vec3(1.0, 2.0 / 3.0, 1.0 / 3.0)) * 6.0 - 3.0);
  return c.z * mix(vec3(1.0), clamp(p - 1.0, 0.0, 1.0), c.y);
}

void main() {
  float r = length(vLocal);
  if (r > 1.0) discard;
  // Hardness: how far out from the centre the tip stays at full strength.
  float h = clamp(uHardness, 0.0, 0.999);
  float edge = 1.0 - smoothstep(h, 1.0, r);
  float cover = uHasTip ? texture(uTip, vLocal * 0.5 + 0.5).r * edge : edge;
  vec3 colour = uColour;
  if (vDabColour.y != 0.0 || vDabColour.z != 0.0 || vDabColour.w != 0.0) {
    vec3 hsv = toHsv(colour);
    hsv.x = fract(hsv.x + vDabColour.y);
    hsv.yz = clamp(hsv.yz + vDabColour.zw, 0.0, 1.0);
    colour = toRgb(hsv);
  }
  float a = cover * vDabColour.x;
  outColor = vec4(colour * a, a);
}`;

/** Passes over a whole target: a quad over clip space, with texture coordinates. */
export const SCREEN_VS = `#version 300 es
in vec2 aPos; // -1..1
uniform mat3 uNdcToDoc;
${CLIP_VARYINGS}
out vec2 vUv;
out vec2 vDoc;
void main() {
  vUv = aPos * 0.5 + 0.5;
  vec3 doc = uNdcToDoc * vec3(aPos, 1.0);
  vDoc = doc.xy;
  vClip = (uClip * doc).xy;
  gl_Position = vec4(aPos, 0.0, 1.0);
}`;

/** A brush stroke's dabs, laid down on their own, put onto the picture with grain and wet edges. */
export const BRUSH_FS = `#version 300 es
precision highp float;
uniform sampler2D uDabs;   // premultiplied
uniform sampler2D uPaper;  // grey height, white the top
uniform bool uHasPaper;
uniform int uGrainMode;    // 0 multiply, 1 height
uniform float uGrainDepth;
uniform vec2 uGrainSize;   // document units per paper repeat
uniform float uOpacity;
uniform float uWetEdges;
uniform vec2 uTexel;
${CLIP_TEST}
in vec2 vUv;
in vec2 vDoc;
out vec4 outColor;
void main() {
  clipTest();
  vec4 c = texture(uDabs, vUv);
  if (c.a <= 0.0) discard;
  float a = c.a;
  if (uWetEdges > 0.0) {
    // Pigment gathers where the wash thins: coverage below its neighbourhood's average darkens.
    float around = 0.0;
    for (int i = 0; i < 8; i++) {
      float t = float(i) * 0.7853982;
      around += texture(uDabs, vUv + vec2(cos(t), sin(t)) * uTexel * 3.0).a;
    }
    around /= 8.0;
    float rim = clamp((1.0 - around) * 2.0, 0.0, 1.0) * a;
    a = clamp(a * (1.0 - 0.5 * uWetEdges) + rim * uWetEdges, 0.0, 1.0);
  }
  if (uHasPaper) {
    float h = texture(uPaper, vDoc / uGrainSize).r;
    if (uGrainMode == 0) a *= mix(1.0, h, clamp(uGrainDepth, 0.0, 1.0));
    else a = clamp((a - (1.0 - h) * uGrainDepth) / max(1.0 - uGrainDepth * 0.5, 0.05), 0.0, 1.0);
  }
  vec3 rgb = c.rgb / c.a;
  a *= uOpacity;
  outColor = vec4(rgb * a, a);
}`;

/**
 * A layer's own effects in one pass: tint toward a colour, grain, opacity; then a mask (another
 * layer's coverage, inside or outside) and the clip box.
 */
export const LAYER_FS = `#version 300 es
precision highp float;
uniform sampler2D uLayer;   // premultiplied
uniform sampler2D uMask;
uniform int uMaskMode;      // 0 none, 1 inside the mask, 2 outside it
uniform vec4 uTint;         // straight colour, amount in .a
uniform float uOpacity;
uniform float uGrain;
uniform float uGrainScale;
uniform float uGrainSeed;
${CLIP_TEST}
in vec2 vUv;
in vec2 vDoc;
out vec4 outColor;

float hash(vec2 p) {
  p = fract(p * vec2(443.897, 441.423));
  p += dot(p, p.yx + 19.19);
  return fract((p.x + p.y) * p.x);
}

void main() {
  clipTest();
  vec4 c = texture(uLayer, vUv);
  if (uTint.a > 0.0) c.rgb = mix(c.rgb, uTint.rgb * c.a, clamp(uTint.a, 0.0, 1.0));
  if (uGrain > 0.0) {
    float n = hash(floor(vDoc / max(uGrainScale, 0.01)) + uGrainSeed);
    c *= clamp(1.0 - uGrain + uGrain * 2.0 * n, 0.0, 1.0);
  }
  c *= uOpacity;
  if (uMaskMode != 0) {
    float m = texture(uMask, vUv).a;
    c *= uMaskMode == 1 ? m : 1.0 - m;
  }
  outColor = c;
}`;

/** One direction of a Gaussian blur; sigma in pixels along uStep. */
export const BLUR_FS = `#version 300 es
precision highp float;
uniform sampler2D uSource;
uniform vec2 uStep;    // one pixel along the blur's direction, in texture units
uniform float uSigma;
uniform vec4 uBounds;  // the texels this pass may read: outside them lie other frames' leftovers
in vec2 vUv;
out vec4 outColor;
vec4 at(vec2 uv) {
  return texture(uSource, clamp(uv, uBounds.xy, uBounds.zw));
}
void main() {
  if (uSigma < 0.3) { outColor = at(vUv); return; }
  int reach = int(min(ceil(uSigma * 3.0), 96.0));
  vec4 sum = vec4(0.0);
  float total = 0.0;
  for (int i = -reach; i <= reach; i++) {
    float x = float(i);
    float w = exp(-0.5 * x * x / (uSigma * uSigma));
    sum += at(vUv + uStep * x) * w;
    total += w;
  }
  outColor = sum / total;
}`;

/** A glow made from a blurred copy of the layer's coverage, around it or inside it. */
export const GLOW_FS = `#version 300 es
precision highp float;
uniform sampler2D uLayer;    // premultiplied
uniform sampler2D uBlurred;  // the layer blurred
uniform vec4 uGlow;          // straight colour
uniform float uStrength;
uniform bool uInner;
uniform bool uKnockout;
in vec2 vUv;
out vec4 outColor;
void main() {
  vec4 c = texture(uLayer, vUv);
  float b = texture(uBlurred, vUv).a;
  float g = uInner ? clamp((1.0 - b) * uStrength, 0.0, 1.0) * c.a : clamp(b * uStrength, 0.0, 1.0);
  g *= uGlow.a;
  vec4 glow = vec4(uGlow.rgb * g, g);
  if (uInner) {
    vec4 body = uKnockout ? vec4(0.0) : c;
    outColor = glow + body * (1.0 - glow.a);
  } else {
    outColor = uKnockout ? glow * (1.0 - c.a) : c + glow * (1.0 - c.a);
  }
}`;

/** The drawing as straight RGBA for reading back. */
export const UNPREMULTIPLY_FS = `#version 300 es
precision highp float;
uniform sampler2D uSource;
in vec2 vUv;
out vec4 outColor;
void main() {
  vec4 c = texture(uSource, vUv);
  outColor = c.a > 0.0 ? vec4(c.rgb / c.a, c.a) : vec4(0.0);
}`;


/** The last frame, premultiplied, carried by uMove from its own clip space into the frame's. */
export const MOVED_VS = `#version 300 es
in vec2 aPos; // -1..1
uniform mat3 uMove;
out vec2 vUv;
void main() {
  vUv = aPos * 0.5 + 0.5;
  gl_Position = vec4((uMove * vec3(aPos, 1.0)).xy, 0.0, 1.0);
}`;

export const MOVED_FS = `#version 300 es
precision highp float;
uniform sampler2D uSource;
in vec2 vUv;
out vec4 outColor;
void main() {
  outColor = texture(uSource, vUv);
}`;

/**
 * The paper on a surface without samples: its rectangle grown by a device pixel, each pixel
 * covered as far as it lies inside (edges straight or turned alike).
 */
export const PAPER_VS = `#version 300 es
in vec2 aPos; // 0..1 over the grown rectangle
uniform mat3 uView;
uniform vec2 uSize;
uniform float uPad; // a device pixel in document units
out vec2 vDoc;
void main() {
  vec2 doc = mix(vec2(-uPad), uSize + uPad, aPos);
  vDoc = doc;
  gl_Position = vec4((uView * vec3(doc, 1.0)).xy, 0.0, 1.0);
}`;

export const PAPER_FS = `#version 300 es
precision highp float;
uniform vec4 uColor; // premultiplied
uniform vec2 uSize;
uniform float uScale; // device pixels per document unit
in vec2 vDoc;
out vec4 outColor;
void main() {
  vec2 inside = min(vDoc, uSize - vDoc) * uScale;
  vec2 cover = clamp(inside + 0.5, 0.0, 1.0);
  outColor = uColor * (cover.x * cover.y);
}`;
