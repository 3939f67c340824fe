/*
 * Maps each AudioFault to a fixed user-readable sentence. The system's own text is used only for
 * backend, where it follows a fixed prefix.
 */
#include "platform/audio_input.h"

namespace kivo::platform {

std::string describe_audio_fault(AudioFault fault, std::string_view system) {
  switch (fault) {
    case AudioFault::device_gone:
      return "The requested device is no longer available. For example, it has been unplugged.";
    case AudioFault::stream_type_unsupported:
      return "The requested stream type is not supported by the device.";
    case AudioFault::config_unsupported:
      return "The requested stream configuration is not supported by the device.";
    case AudioFault::invalid_argument:
      return "The requested device does not support this capability (invalid argument)";
    case AudioFault::too_many_streams:
      return "Adding a new stream ID would cause an overflow";
    case AudioFault::gone_while_starting:
      return "the device associated with the stream is no longer available";
    // backend leaves the switch for the shared return. A value outside the enumerators reaches
    // that same line and gets the backend wording with the given system text.
    case AudioFault::backend:
      break;
  }
  return "A backend-specific error has occurred: " + std::string(system);
}

}  // namespace kivo::platform
