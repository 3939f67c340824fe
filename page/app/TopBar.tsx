// The bar above the drawing area: the file actions, the drawing's name, undo and redo.
import { type ReactNode, useState } from 'react';

import { ExportDialog } from '../export/ExportDialog';
import { baseName, folderName } from '../files/fileFunctions';
import { SessionsButton } from '../sessions/SessionsPopup';

import type { MainWindow } from './mainWindow';
import { runAction } from './runAction';
import { fileLabel } from './title';

const EXPORT_TIP = 'Export the animation as an MP4 video';
const AUTO_SAVE_TIP = 'Auto save: writes over the file a few seconds after you stop. Needs a saved file to write to.';

// `extras` holds the buttons of later features, before the session button, Undo and Redo.
export function TopBar({ main, extras }: { main: MainWindow; extras?: ReactNode }) {
  const files = main.files;
  const [exporting, setExporting] = useState(false);
  const session = main.session;
  const [sessionsOpen, setSessionsOpen] = useState(false);
  return (
    <header className="top-bar">
      <button type="button" title="New (Ctrl+N)" onClick={() => runAction(main, () => files.newDrawing())}>
        New
      </button>
      <button type="button" title="Open (Ctrl+O)" onClick={() => runAction(main, () => files.openDrawing())}>
        Open
      </button>
      <button type="button" title="Save (Ctrl+S)" onClick={() => runAction(main, () => files.saveDrawing())}>
        Save
      </button>
      <button type="button" title="Save As (Ctrl+Shift+S)" onClick={() => runAction(main, () => files.saveDrawingAs())}>
        Save As
      </button>
      <button
        type="button"
        className={main.autoSave ? 'auto-save on' : 'auto-save'}
        aria-pressed={main.autoSave}
        title={AUTO_SAVE_TIP}
        onClick={() => main.setAutoSave(!main.autoSave)}
      >
        Auto save
      </button>
      <span className="filename">{fileLabel(main.fileState.path, main.isDirty())}</span>
      <span className="top-bar-space" />
      <button type="button" title={EXPORT_TIP} onClick={() => setExporting(true)}>
        Export
      </button>
      {exporting && (
        <ExportDialog
          doc={main.doc()}
          loop={main.editing.loop}
          frame={main.editing.frame}
          name={baseName(main.fileState.path)}
          folder={folderName(main.fileState.path)}
          onClose={() => setExporting(false)}
          onDone={(path) => main.toast(`Exported ${baseName(path)}`)}
        />
      )}
      {extras}
      <SessionsButton
        open={sessionsOpen}
        onToggle={setSessionsOpen}
        session={session.session}
        people={session.people}
        where={session.peerPlaces().where}
        name={session.name}
        onName={(name) => session.setSessionName(name)}
        // Offered outside a session only: a key that reaches the pop-up in the frame before it
        // shows the session just made would otherwise leave that session for another.
        onHost={async () => {
          if (session.session === null) await session.startHosting();
        }}
        onJoin={async (code) => {
          if (session.session === null) await session.joinWithCode(code);
        }}
        onLeave={() => session.stopSession()}
      />
      <button type="button" title="Undo (Ctrl+Z)" disabled={!main.canUndo()} onClick={() => main.undo()}>
        Undo
      </button>
      <button type="button" title="Redo (Ctrl+Shift+Z)" disabled={!main.canRedo()} onClick={() => main.redo()}>
        Redo
      </button>
    </header>
  );
}
