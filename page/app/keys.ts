// The main window's keys: which action a key press asks for, and when keys are left alone.

export type KeyAction = 'save' | 'saveAs' | 'open' | 'new' | 'undo' | 'redo';

const TEXT_INPUTS = new Set(['text', 'number', 'search', 'email', 'password', 'url', 'tel']);

interface FocusLike {
  tagName?: string;
  type?: string;
  isContentEditable?: boolean;
}

// True while the focus is in a field the user types into: keys then belong to the field.
export function isTypingTarget(target: FocusLike | null | undefined): boolean {
  if (!target || !target.tagName) return false;
  const tag = target.tagName.toLowerCase();
  if (tag === 'textarea' || tag === 'select') return true;
  if (tag === 'input') return TEXT_INPUTS.has((target.type ?? 'text').toLowerCase());
  return target.isContentEditable === true;
}

interface KeyLike {
  key: string;
  ctrlKey: boolean;
  metaKey: boolean;
  shiftKey: boolean;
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
  return null;
}
