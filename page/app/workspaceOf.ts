// The drawing area's view of the main window at this render: its editing state and operations.
import { errorText } from '../bridge/errorText';
import type { Workspace } from '../workspace/workspace';
import type { MainWindow } from './mainWindow';

export function workspaceOf(main: MainWindow): Workspace {
  return {
    doc: main.scopeDoc(),
    version: main.version,
    editing: main.editing,
    update: (change) => main.update(change),
    setFrame: (frame) => main.setFrame(frame),
    chosenLayers: main.chosenLayers(),
    setChosenLayers: (ids) => main.setChosenLayers(ids),
    swatches: main.swatches(),
    pickColour: (colour) => main.pickColour(colour),
    togglePlaying: () => main.togglePlaying(),
    setLoop: (loop) => main.setLoop(loop),
    setWindowMode: (on) => void main.setWindowMode(on).catch((error: unknown) => main.toast(errorText(error))),
    dispatch: (command, joinKey) => main.dispatch(command, joinKey),
    toast: (text) => main.toast(text),
    stageRef: main.stageRef,
    onHover: (point) => main.session.notePointer(point),
    onPick: () => main.pickScreenColour(),
    onLipSync: () => main.update({ lipSync: true }),
    instanceThumbs: main.lipSyncThumbs(),
    recording: main.takes.take !== null,
    canRecord: main.takes.canRecord(main.scopeDoc(), main.chosenLayers()),
    onRecord: () => void main.takes.toggleRecording().catch((error: unknown) => main.toast(errorText(error))),
    others: [...main.session.peerPlaces().frames],
    decodeCount: main.decodeCount,
    peaks: (sound) => main.audio?.peaks(sound) ?? null,
  };
}
