// The toolkit backend defines what a lookup of unregistered managed state does, but programs
// that link only the portable code (the test programs) look state up too. This weak copy
// serves them; the backend's own definition wins wherever it is linked.
#include <string>

#include "lib/invariant.h"
#include "platform/framework.h"

namespace kivo::platform {

[[gnu::weak]] void StateRegistry::missing(const char* type) {
  fail_invariant(std::string("managed state not registered: ") + type);
}

}  // namespace kivo::platform
