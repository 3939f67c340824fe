// The tool panel. (Filled by the drawing work: tools, colour, size, instance section.)
import type { Workspace } from '../app/workspace';

export function ToolPanel(_props: { ws: Workspace }) {
  return <div className="tool-panel" />;
}
