// The main window's keys: which action a key press asks for.

export type KeyAction = 'save' | 'saveAs' | 'open' | 'new' | 'undo' | 'redo' | 'pickColour';

interface KeyLike {
  key: string;
  ctrlKey: boolean;
  metaKey: boolean;
  shiftKey: boolean;
  altKey?: boolean;
}

export function keyAction(event: KeyLike): KeyAction | null {
  const key = event.key.toLowerCase();
  if (event.ctrlKey || event.metaKey) {
    switch (key) {
      case 's':
        return event.shiftKey ? 'saveAs' : 'save';
      case 'o':
        return 'open';
      case 'n':
        return 'new';
      case 'z':
        return event.shiftKey ? 'redo' : 'undo';
      default:
        return null;
    }
  }
  // I takes a screen colour, with Shift or without.
  if (key === 'i' && !event.altKey) return 'pickColour';
  return null;
}
