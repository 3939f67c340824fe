// The main window's half of a screen colour pick: copy the screen, open the picker window
// exactly over the copy, and take the first colour it sends.
import { listen, type UnlistenFn } from '../bridge/events';
import { createWindow, getWindow, type WindowOptions } from '../bridge/windows';
import { COLOUR_PICKED, dropScreen, type GrabInfo, grabScreen, PICKER_LABEL } from './screen';

export const GRAB_FAILED = 'The screen could not be read, so there is nothing to pick a colour from.';
export const OPEN_FAILED = 'The colour picker could not be opened.';

export interface PickHost {
  // Whether the current tool takes colours (the brush and the fill).
  picksColours(): boolean;
  pickColour(colour: string): void;
  toast(text: string): void;
}

export interface OpenedPicker {
  // Physical pixels.
  setPosition(x: number, y: number): Promise<void>;
  setSize(width: number, height: number): Promise<void>;
  setFocus(): Promise<void>;
}

export interface PickBridge {
  pickerExists(): Promise<boolean>;
  grab(): Promise<GrabInfo>;
  drop(): Promise<void>;
  listen<T>(event: string, handler: (payload: T) => void): Promise<UnlistenFn>;
  // Settles once the window is made: resolves when it was, rejects when it could not be.
  createPicker(options: WindowOptions): Promise<OpenedPicker>;
}

export const nativePickBridge: PickBridge = {
  pickerExists: async () => (await getWindow(PICKER_LABEL)) !== null,
  grab: grabScreen,
  drop: dropScreen,
  listen: (event, handler) => listen(event, ({ payload }) => handler(payload as never)),
  createPicker: async (options) => {
    const w = await createWindow(PICKER_LABEL, options);
    return {
      setPosition: (x, y) => w.setPosition(x, y, { physical: true }),
      setSize: (width, height) => w.setSize(width, height, { physical: true }),
      setFocus: () => w.setFocus(),
    };
  },
};

export function pickerOptions(grab: GrabInfo): WindowOptions {
  return {
    url: `index.html?picker&x=${grab.x}&y=${grab.y}`,
    title: 'Kivo · colour',
    decorations: false,
    shadow: false,
    transparent: true,
    alwaysOnTop: true,
    skipTaskbar: true,
    resizable: false,
  };
}

// One pick is set up at a time: a second press of I while the first is still copying the
// screen or opening its window would otherwise fail to open its own and drop the first one's
// copy.
let settingUp = false;

export async function pickScreenColour(host: PickHost, bridge: PickBridge = nativePickBridge): Promise<void> {
  if (!host.picksColours() || settingUp) return;
  settingUp = true;
  try {
    await setUpPick(host, bridge);
  } finally {
    settingUp = false;
  }
}

async function setUpPick(host: PickHost, bridge: PickBridge): Promise<void> {
  if (await bridge.pickerExists()) return;
  let grab: GrabInfo;
  try {
    grab = await bridge.grab();
  } catch {
    host.toast(GRAB_FAILED);
    return;
  }

  // Listening starts before the window is made, so no colour can come first.
  const listening: UnlistenFn[] = [];
  let over = false;
  const stop = () => {
    over = true;
    for (const unlisten of listening.splice(0)) unlisten();
  };
  const keep = (unlisten: UnlistenFn) => {
    if (over) unlisten();
    else listening.push(unlisten);
  };
  keep(
    await bridge.listen<string>(COLOUR_PICKED, (colour) => {
      if (over) return;
      stop();
      host.pickColour(colour);
    }),
  );
  keep(
    await bridge.listen<{ label?: string } | null>('window:destroyed', (payload) => {
      if (payload?.label === PICKER_LABEL) stop();
    }),
  );

  let picker: OpenedPicker;
  try {
    picker = await bridge.createPicker(pickerOptions(grab));
  } catch {
    stop();
    void bridge.drop().catch(() => undefined);
    host.toast(OPEN_FAILED);
    return;
  }
  try {
    await picker.setPosition(grab.x, grab.y);
    await picker.setSize(grab.width, grab.height);
    await picker.setFocus();
  } catch {
    // The picker closed already.
  }
}
