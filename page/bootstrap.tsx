// What runs once the page has loaded in a window: choose the window's component, wait for
// the textures where they are drawn, mount the one root, and tell the native side once the
// main window has drawn.
import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';

import { App } from './app/App';
import { invoke } from './bridge/invoke';
import { windowKind } from './bridge/windowChoice';
import { PickerWindow } from './picker/PickerWindow';
import { PlayerWindow } from './playback/PlayerWindow';
import { loadTextures } from './render/textures';

export async function bootstrap(): Promise<void> {
  const kind = windowKind();
  if (kind === 'picker') document.documentElement.classList.add('see-through');
  else await loadTextures().catch(() => undefined);

  const root = createRoot(document.getElementById('root')!);
  root.render(<StrictMode>{kind === 'picker' ? <PickerWindow /> : kind === 'player' ? <PlayerWindow /> : <App />}</StrictMode>);

  if (kind === 'main') {
    requestAnimationFrame(() => requestAnimationFrame(() => void invoke('app_ready').catch(() => undefined)));
  }
}
