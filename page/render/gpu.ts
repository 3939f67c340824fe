// Everything the renderer makes on one graphics context: programs, quads, caches, the brush
// textures and the surfaces of the canvas's size. It all goes when the context goes.
import { QuadArray, Program } from './gl';
import { LAYER_BUDGET, LayerCache } from './layerCache';
import { MeshCache } from './meshes';
import { type PictureTextures, uploadTexture } from './pictureTextures';
import * as shaders from './shaders';
import { TargetPool } from './targets';
import { papers, tips } from './textures';

/** Triangles drawn between flushes at most. */
const FLUSH_TRIANGLES = 4096;

/** The programs of the passes: vertex shader, fragment shader, attributes by location. */
const PROGRAMS = {
  solid: [shaders.SOLID_VS, shaders.SOLID_FS, ['aPos']],
  shapeEdges: [shaders.SHAPE_EDGE_VS, shaders.SHAPE_EDGE_FS, ['aPos', 'aNormal', 'aSide']],
  picture: [shaders.PICTURE_VS, shaders.PICTURE_FS, ['aPos']],
  dab: [shaders.DAB_VS, shaders.DAB_FS, ['aCorner', 'aDab', 'aDabColour']],
  brush: [shaders.SCREEN_VS, shaders.BRUSH_FS, ['aPos']],
  layer: [shaders.SCREEN_VS, shaders.LAYER_FS, ['aPos']],
  blur: [shaders.SCREEN_VS, shaders.BLUR_FS, ['aPos']],
  glow: [shaders.SCREEN_VS, shaders.GLOW_FS, ['aPos']],
  unpremultiply: [shaders.SCREEN_VS, shaders.UNPREMULTIPLY_FS, ['aPos']],
  moved: [shaders.MOVED_VS, shaders.MOVED_FS, ['aPos']],
  paper: [shaders.PAPER_VS, shaders.PAPER_FS, ['aPos']],
} as const satisfies Record<string, readonly [string, string, readonly string[]]>;

type PassName = keyof typeof PROGRAMS;

export class Gpu {
  /**
   * Each pass's program, compiled the first time a frame needs it: most frames need a few of
   * them, and every renderer made (each export makes one) compiled them all.
   */
  private readonly programs = new Map<PassName, Program>();
  private program(name: PassName): Program {
    let program = this.programs.get(name);
    if (!program) {
      const [vertex, fragment, attributes] = PROGRAMS[name];
      program = new Program(this.gl, vertex, fragment, attributes);
      this.programs.set(name, program);
    }
    return program;
  }

  get solid(): Program {
    return this.program('solid');
  }
  get shapeEdges(): Program {
    return this.program('shapeEdges');
  }
  get picture(): Program {
    return this.program('picture');
  }
  get dab(): Program {
    return this.program('dab');
  }
  get brush(): Program {
    return this.program('brush');
  }
  get layer(): Program {
    return this.program('layer');
  }
  get blur(): Program {
    return this.program('blur');
  }
  get glow(): Program {
    return this.program('glow');
  }
  get unpremultiply(): Program {
    return this.program('unpremultiply');
  }
  get moved(): Program {
    return this.program('moved');
  }
  get paper(): Program {
    return this.program('paper');
  }
  /** 0..1 square (pictures, paper). */
  readonly unit: QuadArray;
  /** -1..1 square (whole-target passes). */
  readonly screen: QuadArray;
  readonly meshes: MeshCache;
  /** The render list's units as textures, for frames that change a part of it. */
  readonly layers: LayerCache;
  private readonly brushTextures = new Map<string, WebGLTexture>();
  private readonly strokePrograms = new Map<number, Program>();
  private pool: TargetPool | null = null;
  private unflushed = 0;

  constructor(
    readonly gl: WebGL2RenderingContext,
    /** Outlives the context: decoded pictures upload again to the next one. */
    readonly pictures: PictureTextures,
    layerBudget = LAYER_BUDGET,
  ) {
    this.unit = new QuadArray(gl, [0, 0, 1, 0, 0, 1, 1, 1]);
    this.screen = new QuadArray(gl, [-1, -1, 1, -1, -1, 1, 1, 1]);
    this.meshes = new MeshCache(gl);
    this.layers = new LayerCache(layerBudget);
  }

  /** The stroke shaders of that form, compiled the first time a draw needs them. */
  strokes(shading: shaders.StrokeShading): Program {
    const key = (shading.depthByCoverage ? 1 : 0) | (shading.keeps ? 2 : 0) | (shading.clip ? 4 : 0);
    let program = this.strokePrograms.get(key);
    if (!program) {
      program = new Program(this.gl, shaders.strokesVertex(shading.keeps), shaders.strokesFragment(shading), ['aPos', 'aShape', 'aColour', 'aLayer', 'aPiece']);
      this.strokePrograms.set(key, program);
    }
    return program;
  }

  /**
   * Counts triangles handed over, flushing once enough wait: the software rasteriser shades
   * nothing until a flush, so a long frame unflushed is set up whole on this thread before any
   * of its pixels are shaded. Flushed as it goes, the shading runs beside the setting up.
   */
  drew(triangles: number): void {
    this.unflushed += triangles;
    if (this.unflushed < FLUSH_TRIANGLES) return;
    this.unflushed = 0;
    this.gl.flush();
  }

  /** Surfaces of this size, made anew when the size changes. */
  targets(width: number, height: number): TargetPool {
    if (!this.pool || this.pool.width !== width || this.pool.height !== height) {
      this.layers.clear(); // its surfaces share the old pool's depth and stencil
      this.pool?.dispose();
      this.pool = new TargetPool(this.gl, width, height);
    }
    return this.pool;
  }

  /** A tip's or a paper's texture, uploaded the first time it is asked for; null when not loaded. */
  brushTexture(kind: 'tip' | 'paper', name: string): WebGLTexture | null {
    const key = `${kind}:${name}`;
    let texture = this.brushTextures.get(key);
    if (!texture) {
      const bitmap = (kind === 'tip' ? tips : papers).get(name);
      if (!bitmap) return null;
      texture = uploadTexture(this.gl, bitmap, kind === 'paper');
      this.brushTextures.set(key, texture);
    }
    return texture;
  }

  paperSize(name: string): [number, number] {
    const bitmap = papers.get(name);
    return bitmap ? [bitmap.width, bitmap.height] : [256, 256];
  }

  /** Frees every GPU object made here, the pictures' textures among them. */
  dispose(): void {
    const gl = this.gl;
    for (const p of [...this.strokePrograms.values(), ...this.programs.values()]) p.dispose();
    this.strokePrograms.clear();
    this.programs.clear();
    this.layers.clear();
    this.unit.dispose();
    this.screen.dispose();
    this.meshes.dispose();
    this.pictures.dropTextures();
    for (const t of this.brushTextures.values()) gl.deleteTexture(t);
    this.brushTextures.clear();
    this.pool?.dispose();
    this.pool = null;
  }
}
