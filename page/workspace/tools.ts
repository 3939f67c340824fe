// The tools, in the tool panel's order: how the panel shows each, what it draws with, and which
// of the Stage's gestures a press with it starts.

// The Stage's pointer gestures.
export type GestureKind = 'stroke' | 'erase' | 'fill' | 'select';

export interface Tool {
  readonly name: string;
  readonly label: string;
  readonly title: string;
  // The size slider applies: the brush's width, the eraser's reach.
  readonly sized: boolean;
  // The colour it paints with, which the Colour section shows and edits; null for none.
  readonly colour: 'brush' | 'fill' | null;
  // The colour a picked colour (a swatch, the dropper) sets while it is the tool.
  readonly picks: 'brush' | 'fill';
  readonly gesture: GestureKind;
}

export const TOOLS = [
  { name: 'brush', label: 'Brush', title: 'Brush: draw lines', sized: true, colour: 'brush', picks: 'brush', gesture: 'stroke' },
  { name: 'eraser', label: 'Eraser', title: 'Eraser: remove the lines it touches', sized: true, colour: null, picks: 'brush', gesture: 'erase' },
  { name: 'fill', label: 'Fill', title: 'Fill: fill the inside of a closed line', sized: false, colour: 'fill', picks: 'fill', gesture: 'fill' },
  { name: 'select', label: 'Select', title: 'Select: choose and move placed symbols', sized: false, colour: null, picks: 'brush', gesture: 'select' },
] as const satisfies readonly Tool[];

export type ToolName = (typeof TOOLS)[number]['name'];

const BY_NAME: ReadonlyMap<string, Tool> = new Map(TOOLS.map((tool) => [tool.name, tool]));

export function toolOf(name: ToolName): Tool {
  return BY_NAME.get(name)!;
}
