#include "platform/base/invariant.h"

#include <pthread.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

namespace kivo {

namespace {

std::string thread_name() {
  // The main thread keeps the program's name (what ps and top show), so it is told apart here.
  if (gettid() == getpid()) return "main";
  char name[32] = {};
  if (pthread_getname_np(pthread_self(), name, sizeof name) != 0 || name[0] == '\0')
    return "<unnamed>";
  return name;
}

[[noreturn]] void on_terminate() {
  std::string what = "uncaught exception";
  if (auto error = std::current_exception()) {
    try {
      std::rethrow_exception(error);
    } catch (const std::exception& e) {
      what += ": ";
      what += e.what();
    } catch (...) {
    }
  }
  fail_invariant(what);
}

}  // namespace

void fail_invariant(std::string_view message, const char* file, unsigned line) {
  std::string text = "thread '" + thread_name() + "' failed at " + file + ":" + std::to_string(line) + ": ";
  text += message;
  // Keep it to one line whatever the message holds.
  for (char& c : text)
    if (c == '\n' || c == '\r') c = ' ';
  text += '\n';
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
  std::_Exit(101);
}

void name_this_thread(const char* name) {
  std::string shortened(name);
  shortened.resize(std::min<size_t>(shortened.size(), 15));  // the kernel keeps 15 characters
  pthread_setname_np(pthread_self(), shortened.c_str());
}

void install_failure_handlers() { std::set_terminate(on_terminate); }

}  // namespace kivo
