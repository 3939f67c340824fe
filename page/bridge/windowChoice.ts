// Which of the three windows this page is, from its address's query.

export type WindowKind = 'picker' | 'player' | 'main';

export function chooseWindow(search: string): WindowKind {
  const params = new URLSearchParams(search);
  if (params.has('picker')) return 'picker';
  if (params.has('player')) return 'player';
  return 'main';
}

let own: WindowKind | null = null;

// This page's window; its address does not change while the page lives.
export function windowKind(): WindowKind {
  own ??= chooseWindow(window.location.search);
  return own;
}
