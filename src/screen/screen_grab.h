// The one copy of the screen that the picker reads from, in its process-wide slot.
#pragma once

#include <memory>

#include "platform/screen_copy.h"

namespace kivo {

using ScreenGrab = platform::ScreenCopy;

// The slot: empty at start, filled or replaced by a grab, emptied by a drop. A copy handed
// out stays whole while its holder keeps it, even after the slot moves on.
void store_grab(ScreenGrab grab);
void drop_grab();
std::shared_ptr<const ScreenGrab> current_grab();

}  // namespace kivo
