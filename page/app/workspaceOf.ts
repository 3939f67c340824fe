// The drawing area's view of the main window at this render.
import { errorText } from '../bridge/errorText';
import type { MainWindow } from './mainWindow';
import type { Workspace } from '../workspace/workspace';

export function workspaceOf(main: MainWindow): Workspace {
  const doc = main.scopeDoc();
  return {
    doc,
    version: main.version,
    frame: main.frame,
    setFrame: (frame) => main.setFrame(frame),
    chosenLayers: main.chosenLayers(),
    setChosenLayers: (ids) => main.setChosenLayers(ids),
    tool: main.tool,
    setTool: (tool) => main.set('tool', tool),
    brushColour: main.brushColour,
    brushSize: main.brushSize,
    fillColour: main.fillColour,
    setBrushColour: (colour) => main.set('brushColour', colour),
    setBrushSize: (size) => main.set('brushSize', size),
    setFillColour: (colour) => main.set('fillColour', colour),
    swatches: main.swatches(),
    pickColour: (colour) => main.pickColour(colour),
    recolourFrom: main.recolourFrom,
    instance: main.instance,
    setInstance: (id) => main.set('instance', id),
    trace: main.trace,
    playing: main.playing,
    togglePlaying: () => main.togglePlaying(),
    loop: main.loop,
    setLoop: (loop) => main.setLoop(loop),
    windowMode: main.windowMode,
    setWindowMode: (on) => void main.setWindowMode(on).catch((error: unknown) => main.toast(errorText(error))),
    viewExtras: main.viewExtras,
    setViewExtras: (extras) => main.set('viewExtras', extras),
    dispatch: (command, joinKey) => main.dispatch(command, joinKey),
    toast: (text) => main.toast(text),
    stageRef: main.stageRef,
    // Shared sessions, screen colours, lip sync and recording join with their own work.
    onHover: () => undefined,
    onPick: () => undefined,
    onLipSync: () => main.set('lipSync', true),
    recording: false,
    canRecord: false,
    onRecord: () => undefined,
    others: [],
    decodeCount: 0,
  };
}
