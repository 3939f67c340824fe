/*
 * Launch hook command: with KIVO_LAUNCH_LOG set, marks the named file "ready" and requests exit;
 * otherwise it only answers null.
 */
#include "lib/app_ready.h"

#include <cstdlib>
#include <fstream>

#include "platform/framework.h"

namespace kivo {

platform::InvokeReply app_ready(platform::CommandCall& call) {
  const char* log = std::getenv("KIVO_LAUNCH_LOG");
  if (!log) return platform::InvokeReply::null();
  {
    std::ofstream out(log, std::ios::binary | std::ios::trunc);
    if (out) out << "ready";
  }
  call.app->request_exit(0);
  return platform::InvokeReply::null();
}

}  // namespace kivo
