// The drawing view. (Filled by the drawing work: tools, ink overlay, rendering.)
import { forwardRef } from 'react';

import type { StageHandle, Workspace } from '../app/workspace';

export const Stage = forwardRef<StageHandle, { ws: Workspace }>(function Stage(_props, _ref) {
  return <div className="stage" />;
});
