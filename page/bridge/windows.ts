// Windows of the program, by label: create, find, move, size, title, focus, close.
import { listen, type UnlistenFn } from './events';
import { invoke } from './invoke';
import { windowKind } from './windowChoice';

export interface WindowOptions {
  url?: string;
  title?: string;
  width?: number;
  height?: number;
  x?: number;
  y?: number;
  maximized?: boolean;
  decorations?: boolean;
  shadow?: boolean;
  transparent?: boolean;
  alwaysOnTop?: boolean;
  skipTaskbar?: boolean;
  resizable?: boolean;
  focus?: boolean;
  visible?: boolean;
}

export interface CloseRequest {
  preventDefault(): void;
}

export class KivoWindow {
  constructor(readonly label: string) {}

  private call<T>(operation: string, args: Record<string, unknown> = {}): Promise<T> {
    return invoke<T>(`plugin:window|${operation}`, { label: this.label, ...args });
  }

  title(): Promise<string> { return this.call('title'); }
  setTitle(value: string): Promise<void> { return this.call('set_title', { value }); }
  scaleFactor(): Promise<number> { return this.call('scale_factor'); }
  innerSize(): Promise<{ width: number; height: number }> { return this.call('inner_size'); }
  outerPosition(): Promise<{ x: number; y: number }> { return this.call('outer_position'); }
  // The pointer on the desktop, in physical pixels.
  cursorPosition(): Promise<{ x: number; y: number }> { return this.call('cursor_position'); }
  // Logical pixels, or physical ones (as innerSize answers) with `physical`.
  setPosition(x: number, y: number, { physical = false } = {}): Promise<void> {
    return this.call('set_position', { x, y, physical });
  }
  setSize(width: number, height: number, { physical = false } = {}): Promise<void> {
    return this.call('set_size', { width, height, physical });
  }
  setFocus(): Promise<void> { return this.call('set_focus'); }
  setAlwaysOnTop(value: boolean): Promise<void> { return this.call('set_always_on_top', { value }); }
  isVisible(): Promise<boolean> { return this.call('is_visible'); }
  // Closing asks the window's own close guard first; destroying does not.
  close(): Promise<void> { return this.call('close'); }
  destroy(): Promise<void> { return this.call('destroy'); }

  // Only for the page's own window: the handler runs when the user asks to close it; the
  // window closes afterwards unless the handler called preventDefault.
  async onCloseRequested(handler: (request: CloseRequest) => void | Promise<void>): Promise<UnlistenFn> {
    return listen('window:close-requested', async () => {
      let prevented = false;
      await handler({ preventDefault: () => { prevented = true; } });
      if (!prevented) await this.destroy();
    });
  }
}

// This page's window. The main window is "main"; the page opens the others by label, and each
// window's label is its kind.
export function currentWindow(): KivoWindow {
  return new KivoWindow(windowKind());
}

export async function allWindows(): Promise<KivoWindow[]> {
  const labels = await invoke<string[]>('plugin:window|get_all_windows');
  return labels.map((label) => new KivoWindow(label));
}

export async function getWindow(label: string): Promise<KivoWindow | null> {
  const labels = await invoke<string[]>('plugin:window|get_all_windows');
  return labels.includes(label) ? new KivoWindow(label) : null;
}

// Opens a window with its own web view on the page; rejects with the reason it could not.
export async function createWindow(label: string, options: WindowOptions = {}): Promise<KivoWindow> {
  await invoke('plugin:webview|create_webview_window', { label, ...options });
  return new KivoWindow(label);
}
