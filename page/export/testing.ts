// A fake export host: native commands answered by hand, a renderer that fills each frame with
// its own number, and written files kept in memory.
import type { CommandArgs } from '../bridge/invoke';
import type { RenderSpec } from '../render/renderSpec';
import type { FrameRenderer } from './drawFrame';
import type { ExportHost } from './exportHost';

export interface Call {
  name: string;
  args: CommandArgs | undefined;
  /** For raw bodies: the first byte when the call was made (the frame's number). */
  firstByte?: number;
  answer: (value?: unknown) => void;
  fail: (error: unknown) => void;
}

export class FakeExportHost implements ExportHost {
  readonly calls: Call[] = [];
  readonly specs: RenderSpec[] = [];
  readonly written = new Map<string, Uint8Array>();
  disposed = 0;
  lostAt: number | null = null;
  soundtrack: Uint8Array | null = null;
  /** Commands answered at once, by name; the others wait for `answer` or `fail`. */
  readonly auto = new Map<string, (args: CommandArgs | undefined) => unknown>([
    ['export_audio', () => '/tmp/kivo-export-1.wav'],
    ['start_export', () => null],
    ['finish_export', () => null],
    ['cancel_export', () => null],
  ]);

  invoke = <T,>(name: string, args?: CommandArgs): Promise<T> =>
    new Promise<T>((resolve, reject) => {
      const call: Call = { name, args, answer: (v) => resolve(v as T), fail: reject };
      if (args instanceof Uint8Array) call.firstByte = args[0];
      this.calls.push(call);
      const auto = this.auto.get(name);
      if (auto) {
        try {
          resolve(auto(args) as T);
        } catch (error) {
          reject(error instanceof Error ? error.message : error);
        }
      }
    });

  writeFile = async (path: string, bytes: Uint8Array): Promise<void> => {
    this.written.set(path, bytes);
  };

  mixdown = async (): Promise<Uint8Array | null> => this.soundtrack;

  makeRenderer = (): FrameRenderer => {
    let last = 0;
    return {
      prepare: async () => undefined,
      render: (spec: RenderSpec) => {
        this.specs.push(spec);
        last = spec.beat ?? 0;
      },
      pixels: (into?: Uint8Array) => {
        if (this.lostAt !== null && last >= this.lostAt) return null;
        into!.fill(last);
        return into!;
      },
      dispose: () => {
        this.disposed++;
      },
    };
  };

  makeCanvas = (): HTMLCanvasElement => {
    throw new Error('no canvas in these tests');
  };

  names(): string[] {
    return this.calls.map((c) => c.name);
  }

  /** The calls of one command, in order. */
  named(name: string): Call[] {
    return this.calls.filter((c) => c.name === name);
  }
}

/** Lets queued promise callbacks run. */
export async function flush(): Promise<void> {
  for (let i = 0; i < 20; i++) await Promise.resolve();
}
