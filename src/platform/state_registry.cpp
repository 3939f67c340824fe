/*
 * Turns a lookup of managed state that was never registered into a broken invariant naming the
 * missing type.
 */
#include <string>

#include "platform/base/invariant.h"
#include "platform/framework.h"

namespace kivo::platform {

void StateRegistry::missing(const char* type) {
  fail_invariant(std::string("managed state not registered: ") + type);
}

}  // namespace kivo::platform
