// Pictures and raster tiles on the GPU. A picture that `prepare` has decoded draws at once; a
// plain tile PNG is decoded on the spot; anything else is decoded asynchronously on first sight
// and the renderer's redraw callback asks for another frame when it is ready. Uploaded textures live in a byte-budgeted
// least-recently-used cache; decoded pictures stay on the CPU side so they can be uploaded again.
import type { Picture } from '../model/types';
import { LruCache } from './lru';
import { decodePngSync } from './pngDecode';

export const TEXTURE_BUDGET = 256 * 1024 * 1024;

const MIME: Readonly<Record<string, string>> = {
  png: 'image/png',
  jpg: 'image/jpeg',
  jpeg: 'image/jpeg',
  gif: 'image/gif',
  webp: 'image/webp',
  bmp: 'image/bmp',
  svg: 'image/svg+xml',
};

export function decodeImage(data: Uint8Array, format: string): Promise<ImageBitmap> {
  const copy = new Uint8Array(data); // a Blob wants its own plain ArrayBuffer
  const blob = new Blob([copy.buffer], { type: MIME[format.toLowerCase()] ?? `image/${format.toLowerCase()}` });
  return createImageBitmap(blob, { premultiplyAlpha: 'none', colorSpaceConversion: 'none' });
}

function finishTexture(gl: WebGL2RenderingContext, repeat: boolean): void {
  gl.generateMipmap(gl.TEXTURE_2D);
  gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MIN_FILTER, gl.LINEAR_MIPMAP_LINEAR);
  gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MAG_FILTER, gl.LINEAR);
  const wrap = repeat ? gl.REPEAT : gl.CLAMP_TO_EDGE;
  gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_S, wrap);
  gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_T, wrap);
}

function unpackStraight(gl: WebGL2RenderingContext): void {
  gl.pixelStorei(gl.UNPACK_FLIP_Y_WEBGL, false);
  gl.pixelStorei(gl.UNPACK_PREMULTIPLY_ALPHA_WEBGL, false);
  gl.pixelStorei(gl.UNPACK_COLORSPACE_CONVERSION_WEBGL, gl.NONE);
  gl.pixelStorei(gl.UNPACK_ALIGNMENT, 1);
}

/** A texture of a decoded picture, straight alpha, top row first. */
export function uploadTexture(gl: WebGL2RenderingContext, source: TexImageSource, repeat = false): WebGLTexture {
  const texture = gl.createTexture();
  gl.bindTexture(gl.TEXTURE_2D, texture);
  unpackStraight(gl);
  gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA8, gl.RGBA, gl.UNSIGNED_BYTE, source);
  finishTexture(gl, repeat);
  return texture;
}

/** A texture of straight RGBA bytes, rows from the top. */
export function uploadPixels(gl: WebGL2RenderingContext, width: number, height: number, rgba: Uint8Array): WebGLTexture {
  const texture = gl.createTexture();
  gl.bindTexture(gl.TEXTURE_2D, texture);
  unpackStraight(gl);
  gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA8, width, height, 0, gl.RGBA, gl.UNSIGNED_BYTE, rgba);
  finishTexture(gl, false);
  return texture;
}

type Source = Picture | Uint8Array;

export class PictureTextures {
  /** Decoded pictures, by record (records are immutable, so identity is their version). */
  private readonly decoded = new Map<Picture, ImageBitmap>();
  private readonly decoding = new Map<Source, Promise<ImageBitmap | null>>();
  /** Tiles decoded since they were asked for, waiting to be uploaded. */
  private readonly tileBitmaps = new Map<Uint8Array, ImageBitmap>();
  private readonly failed = new WeakSet<Source>();
  private readonly textures: LruCache<Source, WebGLTexture>;
  private disposed = false;

  constructor(
    private readonly gl: WebGL2RenderingContext,
    private readonly redraw: () => void,
    budget = TEXTURE_BUDGET,
  ) {
    this.textures = new LruCache(budget, (texture) => gl.deleteTexture(texture));
  }

  get bytes(): number {
    return this.textures.bytes;
  }

  /** Resolves once every picture is decoded; one that cannot be decoded is skipped. */
  async prepare(pictures: Iterable<Picture>): Promise<void> {
    await Promise.all([...pictures].map((p) => this.decodePicture(p)));
  }

  private decodePicture(picture: Picture): Promise<ImageBitmap | null> {
    const done = this.decoded.get(picture);
    if (done) return Promise.resolve(done);
    let pending = this.decoding.get(picture);
    if (!pending) {
      pending = decodeImage(picture.data, picture.format).then(
        (bitmap) => {
          this.decoding.delete(picture);
          if (this.disposed) {
            bitmap.close();
            return null;
          }
          this.decoded.set(picture, bitmap);
          return bitmap;
        },
        () => {
          this.decoding.delete(picture);
          this.failed.add(picture);
          return null;
        },
      );
      this.decoding.set(picture, pending);
    }
    return pending;
  }

  /** The picture's texture, or null while it is not decoded (a redraw follows when it is). */
  picture(picture: Picture): WebGLTexture | null {
    const cached = this.textures.get(picture);
    if (cached) return cached;
    const bitmap = this.decoded.get(picture);
    if (!bitmap) {
      if (!this.failed.has(picture) && !this.decoding.has(picture)) {
        void this.decodePicture(picture).then((b) => b && !this.disposed && this.redraw());
      }
      return null;
    }
    const texture = uploadTexture(this.gl, bitmap);
    this.textures.set(picture, texture, bitmap.width * bitmap.height * 4 * 1.34);
    return texture;
  }

  /** A raster tile's texture, or null while its PNG is being decoded. */
  tile(data: Uint8Array): WebGLTexture | null {
    const cached = this.textures.get(data);
    if (cached) return cached;
    const bitmap = this.tileBitmaps.get(data);
    if (bitmap) {
      this.tileBitmaps.delete(data);
      const texture = uploadTexture(this.gl, bitmap);
      this.textures.set(data, texture, bitmap.width * bitmap.height * 4 * 1.34);
      bitmap.close();
      return texture;
    }
    if (!this.failed.has(data) && !this.decoding.has(data)) {
      const decoded = decodePngSync(data);
      if (decoded) {
        const texture = uploadPixels(this.gl, decoded.width, decoded.height, decoded.rgba);
        this.textures.set(data, texture, decoded.width * decoded.height * 4 * 1.34);
        return texture;
      }
      const pending = decodeImage(data, 'png').then(
        (b) => {
          this.decoding.delete(data);
          if (this.disposed) b.close();
          else {
            this.tileBitmaps.set(data, b);
            this.redraw();
          }
          return b;
        },
        () => {
          this.decoding.delete(data);
          this.failed.add(data);
          return null;
        },
      );
      this.decoding.set(data, pending);
    }
    return null;
  }

  /** Drops the GPU copies (the context went away); decoded pictures stay for the next one. */
  dropTextures(): void {
    this.textures.clear();
  }

  dispose(): void {
    this.disposed = true;
    this.textures.clear();
    for (const bitmap of this.decoded.values()) bitmap.close();
    for (const bitmap of this.tileBitmaps.values()) bitmap.close();
    this.decoded.clear();
    this.tileBitmaps.clear();
  }
}
