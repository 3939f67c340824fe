// How the web view that holds this page paints, as the host announces it before the page runs:
// 'processor' where it paints on the processor, 'compositor' where it composites on the GPU
// (nothing announced, as in unit tests and plain browsers, counts as the compositor).
declare global {
  interface Window {
    readonly kivoPainting?: 'processor' | 'compositor';
  }
}

export function paintsOnProcessor(): boolean {
  return typeof window !== 'undefined' && window.kivoPainting === 'processor';
}
