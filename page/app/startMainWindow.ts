// What the main window sets up when it mounts, and takes down again when it goes: the version
// query, the close guard, the playback window's events, the keys, the file given at start.
import { getVersion } from '../bridge/app';
import { listen, type UnlistenFn } from '../bridge/events';
import { exposeForTests } from '../bridge/testHooks';
import { currentWindow } from '../bridge/windows';
import { launchFile } from '../files/fileFunctions';
import { listenToSession } from '../sessions/client';
import { openPlayerWindow, PLAYER_LABEL, PLAYER_PLAYING_EVENT, type PlayerPlayingPayload, READY_EVENT } from '../playback/playerLink';
import { isTypingTarget } from '../workspace/typingTarget';
import { keyAction, type KeyAction } from './keys';
import type { MainWindow } from './mainWindow';
import { runAction } from './runAction';

function perform(main: MainWindow, action: KeyAction): void {
  const files = main.files;
  switch (action) {
    case 'save':
      return runAction(main, () => files.saveDrawing());
    case 'saveAs':
      return runAction(main, () => files.saveDrawingAs());
    case 'open':
      return runAction(main, () => files.openDrawing());
    case 'new':
      return runAction(main, () => files.newDrawing());
    case 'undo':
      return main.undo();
    case 'redo':
      return main.redo();
    case 'pickColour':
      return main.pickScreenColour();
  }
}

export function startMainWindow(main: MainWindow): () => void {
  let live = true;
  const unlisten: UnlistenFn[] = [];
  const keep = (pending: Promise<UnlistenFn>) =>
    void pending.then((off) => (live ? unlisten.push(off) : off())).catch(() => undefined);

  main.openPlayer = openPlayerWindow;
  exposeForTests('main', main);

  void getVersion()
    .then((version) => {
      main.appVersion = version;
    })
    .catch(() => undefined);

  // Only the main window guards its closing. While the question is up, further requests wait
  // for its answer instead of asking again.
  let asking = false;
  keep(
    currentWindow().onCloseRequested(async (request) => {
      if (asking) return request.preventDefault();
      if (!main.isDirty()) return;
      asking = true;
      try {
        if (!(await main.askDiscard())) request.preventDefault();
      } finally {
        asking = false;
      }
    }),
  );
  keep(listen(READY_EVENT, () => main.playerReady()));
  keep(listen<PlayerPlayingPayload>(PLAYER_PLAYING_EVENT, ({ payload }) => main.playerPlaying(payload?.playing === true)));
  keep(
    listen<{ label?: string }>('window:destroyed', ({ payload }) => {
      if (payload?.label === PLAYER_LABEL) main.playerGone();
    }),
  );

  // Message handlers read the session's current values, never a rendered copy.
  const session = main.session;
  keep(
    listenToSession({
      message: (from, message) => session.message(from, message),
      joined: () => undefined, // a guest counts only once it has said hello
      left: (peer) => session.left(peer),
      closed: (reason) => session.closed(reason),
    }),
  );

  const onKey = (event: KeyboardEvent) => {
    if (isTypingTarget(document.activeElement as HTMLElement | null)) return;
    const action = keyAction(event);
    if (!action) return;
    event.preventDefault();
    perform(main, action);
  };
  const noContextMenu = (event: Event) => event.preventDefault();
  window.addEventListener('keydown', onKey);
  window.addEventListener('contextmenu', noContextMenu);

  void launchFile()
    .then((path) => {
      if (live && path !== null) return main.files.openDrawingAt(path);
    })
    .catch(() => undefined);

  return () => {
    live = false;
    window.removeEventListener('keydown', onKey);
    window.removeEventListener('contextmenu', noContextMenu);
    for (const off of unlisten.splice(0)) off();
    main.dispose();
  };
}
