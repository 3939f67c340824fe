// What runs once the page has loaded in a window: choose the window's component, wait for
// the textures where they are drawn, mount the one root, and tell the native side once the
// main window has drawn.
import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';

import { App } from '../app/App';
import { PickerWindow } from '../picker/PickerWindow';
import { PlayerWindow } from '../playback/PlayerWindow';
import { loadTextures } from '../render/textures';
import { invoke } from './invoke';
import { chooseWindow } from './windowChoice';

export const pageParams = new URLSearchParams(window.location.search);
export const isPickerWindow = chooseWindow(window.location.search) === 'picker';
export const isPlayerWindow = pageParams.has('player');

export async function bootstrap(): Promise<void> {
  if (isPickerWindow) document.documentElement.classList.add('see-through');
  else await loadTextures().catch(() => undefined);

  const root = createRoot(document.getElementById('root')!);
  root.render(<StrictMode>{isPickerWindow ? <PickerWindow /> : isPlayerWindow ? <PlayerWindow /> : <App />}</StrictMode>);

  if (!isPickerWindow && !isPlayerWindow) {
    requestAnimationFrame(() => requestAnimationFrame(() => void invoke('app_ready').catch(() => undefined)));
  }
}
