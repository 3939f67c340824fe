// The main window: the top bar over the tool panel, the Stage and the timeline.
import { useEffect, useState, useSyncExternalStore } from 'react';

import { currentWindow } from '../bridge/windows';
import { fileIo } from '../files/fileIo';
import { LipSyncDialog } from '../lipsync/LipSyncDialog';
import { lipSyncVoices } from '../lipsync/voices';
import { ToolPanel } from '../panels/ToolPanel';
import { Stage } from '../stage/Stage';
import { Timeline } from '../timeline/Timeline';
import { frameLabels } from './frameLabels';
import { MainWindow } from './mainWindow';
import { startMainWindow } from './startMainWindow';
import { windowTitle } from './title';
import { TopBar } from './TopBar';
import { workspaceOf } from './workspaceOf';

export function App() {
  const [main] = useState(() => new MainWindow(fileIo));
  useSyncExternalStore(main.subscribe, main.getRevision);
  useEffect(() => startMainWindow(main), [main]);

  const title = windowTitle(main.fileState.path, main.isDirty());
  useEffect(() => {
    void currentWindow().setTitle(title).catch(() => undefined);
  }, [title]);

  const ws = workspaceOf(main);
  return (
    <main className="app" data-window="main">
      <TopBar main={main} />
      <div className="work-area">
        <ToolPanel ws={ws} />
        <Stage ws={ws} ref={ws.stageRef} />
      </div>
      <Timeline ws={ws} />
      <LipSync main={main} />
      {main.toastText !== null && (
        <div className="toast" role="status">
          {main.toastText}
        </div>
      )}
    </main>
  );
}

// The lip-sync dialog, while its flag is set and the chosen instance's symbol is in the library.
function LipSync({ main }: { main: MainWindow }) {
  const symbolId = main.editing.lipSync ? main.chosenSymbolId() : null;
  const thumbs = symbolId === null ? null : main.lipSyncThumbs();
  const doc = main.doc();
  const symbol = symbolId === null ? undefined : doc.library[symbolId];
  if (!thumbs || !symbol) return null;
  return (
    <LipSyncDialog
      key={symbol.id}
      name={main.symbolName(symbol.id)}
      thumbs={thumbs.thumbs}
      labels={frameLabels(symbol)}
      box={thumbs.box}
      background={doc.settings.background}
      images={doc.images}
      saved={symbol.mouths ?? {}}
      voices={lipSyncVoices(main.scopeDoc())}
      onSync={main.runLipSync}
      onClose={main.closeLipSync}
    />
  );
}
