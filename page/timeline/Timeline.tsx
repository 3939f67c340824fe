// The timeline panel. (Filled by the drawing work: layer rows, frame grid, play controls.)
import type { Workspace } from '../app/workspace';

export function Timeline(_props: { ws: Workspace }) {
  return <div className="timeline" />;
}
