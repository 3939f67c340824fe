// The page's one module. The bootstrap is its last statement.
import '../assets/index.css';

import { bootstrap } from './bootstrap';
import { requireLittleEndian } from './bridge/littleEndian';
import './render/renderTestHooks';
import './sound/soundTestHooks';

requireLittleEndian();
void bootstrap();
