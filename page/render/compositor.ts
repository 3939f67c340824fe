// The effects compositor: passes over a layer's whole surface (held to the scissor box) for
// opacity, tint, grain, blur and glow, and the pass that puts a layer onto another with a mask.
import { IDENTITY, type Matrix } from '../model/matrix';
import type { Effect } from '../model/types';
import { parseColour } from './colour';
import type { Rect } from './frameMaths';
import type { Program } from './gl';
import type { Gpu } from './gpu';
import type { Surface, TargetPool } from './targets';

/** What the passes need to know of the frame. */
export interface FrameSpace {
  readonly width: number;
  readonly height: number;
  /** Clip space → document units. */
  readonly ndcToDoc: Matrix;
  /** Document units → the clip box's square, or none. */
  readonly clip: Matrix | null;
  /** Device pixels per document unit. */
  readonly deviceScale: number;
  readonly beat: number;
}

export interface PassOptions {
  tint?: readonly number[];
  opacity?: number;
  grain?: { amount: number; scale: number; seed: number };
  mask?: { texture: WebGLTexture; outside: boolean } | null;
  clipped?: boolean;
}

export function bindTexture(gl: WebGL2RenderingContext, unit: number, texture: WebGLTexture | null): void {
  gl.activeTexture(gl.TEXTURE0 + unit);
  gl.bindTexture(gl.TEXTURE_2D, texture);
  gl.activeTexture(gl.TEXTURE0);
}

export class Compositor {
  private readonly gl: WebGL2RenderingContext;

  constructor(
    private readonly gpu: Gpu,
    private readonly pool: TargetPool,
    private readonly space: FrameSpace,
    /** The scissor box in force: blurs read no texel outside it. */
    private readonly scissor: () => Rect | null,
  ) {
    this.gl = gpu.gl;
  }

  /** Runs the effects over `source` in order; the surfaces made go into `owned`. */
  applyEffects(source: WebGLTexture, effects: readonly Effect[], owned: Surface[]): WebGLTexture {
    let current = source;
    const into = (program: Program, options: PassOptions, second?: WebGLTexture): WebGLTexture => {
      const out = this.pool.take();
      owned.push(out);
      this.pass(out, program, current, options, false, second);
      return out.texture;
    };
    for (const effect of effects) {
      switch (effect.kind) {
        case 'opacity':
          current = into(this.gpu.layer, { opacity: Math.max(0, effect.amount) });
          break;
        case 'tint': {
          const [r, g, b, a] = parseColour(effect.color);
          current = into(this.gpu.layer, { tint: [r, g, b, Math.max(0, Math.min(1, effect.amount)) * a] });
          break;
        }
        case 'grain':
          current = into(this.gpu.layer, { grain: { amount: Math.max(0, Math.min(1, effect.amount)), scale: effect.scale > 0 ? effect.scale : 1, seed: effect.moving ? ((this.space.beat ?? 0) * 17.31) % 1000 : 0 } });
          break;
        case 'blur':
          current = this.blur(current, effect.x, effect.y, owned);
          break;
        case 'glow': {
          const blurred = this.blur(current, effect.x, effect.y, owned);
          const out = this.pool.take();
          owned.push(out);
          out.bind();
          const gl = this.gl;
          gl.disable(gl.BLEND);
          bindTexture(this.gl, 1, blurred);
          bindTexture(this.gl, 0, current);
          this.gpu.glow
            .use()
            .matrix('uNdcToDoc', this.space.ndcToDoc)
            .matrix('uClip', IDENTITY)
            .int('uLayer', 0)
            .int('uBlurred', 1)
            .vec4('uGlow', parseColour(effect.color))
            .float('uStrength', Math.max(0, effect.strength))
            .int('uInner', effect.inner ? 1 : 0)
            .int('uKnockout', effect.knockout ? 1 : 0);
          this.gpu.screen.draw();
          gl.enable(gl.BLEND);
          current = out.texture;
          break;
        }
      }
    }
    return current;
  }

  private blur(source: WebGLTexture, x: number, y: number, owned: Surface[]): WebGLTexture {
    // A blur of x document units spreads about that far: sigma is half of it, on screen.
    const sx = Math.max(0, x) * this.space.deviceScale * 0.5;
    const sy = Math.max(0, y) * this.space.deviceScale * 0.5;
    let current = source;
    for (const [sigma, step] of [
      [sx, [1 / this.space.width, 0]],
      [sy, [0, 1 / this.space.height]],
    ] as const) {
      if (sigma < 0.3) continue;
      const out = this.pool.take();
      owned.push(out);
      out.bind();
      this.gl.disable(this.gl.BLEND);
      bindTexture(this.gl, 0, current);
      const [bx, by, bw, bh] = this.scissor() ?? [0, 0, this.space.width, this.space.height];
      this.gpu.blur
        .use()
        .matrix('uNdcToDoc', this.space.ndcToDoc)
        .matrix('uClip', IDENTITY)
        .int('uSource', 0)
        .vec2('uStep', step[0], step[1])
        .float('uSigma', sigma)
        .vec4('uBounds', [(bx + 0.5) / this.space.width, (by + 0.5) / this.space.height, (bx + bw - 0.5) / this.space.width, (by + bh - 0.5) / this.space.height]);
      this.gpu.screen.draw();
      this.gl.enable(this.gl.BLEND);
      current = out.texture;
    }
    return current;
  }

  /** A whole-target pass of `program` reading `source`; blended onto the target or written over it. */
  pass(target: Surface, program: Program, source: WebGLTexture, options: PassOptions, blend: boolean, second?: WebGLTexture): void {
    const gl = this.gl;
    target.bind();
    if (blend) gl.enable(gl.BLEND);
    else gl.disable(gl.BLEND);
    bindTexture(this.gl, 0, source);
    // Every sampler the program reads gets a texture of its own, never one being drawn into.
    bindTexture(this.gl, 1, options.mask?.texture ?? second ?? null);
    const clipped = !!options.clipped && this.space.clip !== null;
    program
      .use()
      .matrix('uNdcToDoc', this.space.ndcToDoc)
      .matrix('uClip', this.space.clip ?? IDENTITY)
      .int('uClipOn', clipped ? 1 : 0)
      .int('uLayer', 0)
      .int('uMask', 1)
      .int('uMaskMode', options.mask ? (options.mask.outside ? 2 : 1) : 0)
      .vec4('uTint', options.tint ?? [0, 0, 0, 0])
      .float('uOpacity', options.opacity ?? 1)
      .float('uGrain', options.grain?.amount ?? 0)
      .float('uGrainScale', options.grain?.scale ?? 1)
      .float('uGrainSeed', options.grain?.seed ?? 0);
    this.gpu.screen.draw();
    gl.enable(gl.BLEND);
  }
}
