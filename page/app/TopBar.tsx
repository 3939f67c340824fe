// The bar above the drawing area: the file actions, the drawing's name, undo and redo.
import type { ReactNode } from 'react';

import type { MainWindow } from './mainWindow';
import { runAction } from './runAction';
import { fileLabel } from './title';

const AUTO_SAVE_TIP = 'Auto save: writes over the file a few seconds after you stop. Needs a saved file to write to.';

// `extras` holds the buttons of later features (Export, the session button), before Undo and Redo.
export function TopBar({ main, extras }: { main: MainWindow; extras?: ReactNode }) {
  const files = main.files;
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
      {extras}
      <button type="button" title="Undo (Ctrl+Z)" disabled={!main.canUndo()} onClick={() => main.undo()}>
        Undo
      </button>
      <button type="button" title="Redo (Ctrl+Shift+Z)" disabled={!main.canRedo()} onClick={() => main.redo()}>
        Redo
      </button>
    </header>
  );
}
