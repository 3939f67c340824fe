// Whether keys belong to a field: while the user types into one, the window's keys and the
// Stage's space bar leave them alone.

const TEXT_INPUTS = new Set(['text', 'number', 'search', 'email', 'password', 'url', 'tel']);

interface FocusLike {
  tagName?: string;
  type?: string;
  isContentEditable?: boolean;
}

// True for a field the user types into (the focus or a key event's target; anything that is
// not an element is no field).
export function isTypingTarget(target: FocusLike | EventTarget | null | undefined): boolean {
  const field = target as FocusLike | null | undefined;
  if (!field || typeof field.tagName !== 'string') return false;
  const tag = field.tagName.toLowerCase();
  if (tag === 'textarea' || tag === 'select') return true;
  if (tag === 'input') return TEXT_INPUTS.has((field.type ?? 'text').toLowerCase());
  return field.isContentEditable === true;
}
