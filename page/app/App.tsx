// The main window: the top bar over the tool panel, the Stage and the timeline.
import { useEffect, useState, useSyncExternalStore } from 'react';

import { currentWindow } from '../bridge/windows';
import { fileIo } from '../files/fileIo';
import { ToolPanel } from '../panels/ToolPanel';
import { Stage } from '../stage/Stage';
import { Timeline } from '../timeline/Timeline';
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
      {main.toastText !== null && (
        <div className="toast" role="status">
          {main.toastText}
        </div>
      )}
    </main>
  );
}
