/*
 * Installs, once per process, a SIGSEGV/SIGBUS handler that runs on each guarded thread's
 * alternate stack. It treats a fault up to kGuardSlack below that thread's recorded stack bottom
 * as an overflow, prints one line and exits with 134. Any other fault restores the default action,
 * and returning re-raises it.
 */
#include "platform/base/stack_guard.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <mutex>

namespace kivo {

namespace {

constexpr std::size_t kAltStack = 64 * 1024;
constexpr std::size_t kGuardSlack = 64 * 1024;  // faults this close below the stack count too

// Stays 0 on threads that never called guard_this_thread_stack, so their faults are never taken
// for overflows.
thread_local std::uintptr_t stack_low = 0;  // the lowest usable address of this thread's stack

void write_all(const char* text) {
  std::size_t left = std::strlen(text);
  while (left > 0) {
    ssize_t n = write(STDERR_FILENO, text, left);
    if (n <= 0) return;
    text += n;
    left -= static_cast<std::size_t>(n);
  }
}

void on_fault(int signal, siginfo_t* info, void*) {
  auto address = reinterpret_cast<std::uintptr_t>(info->si_addr);
  // With stack_low at 0x70000000, a fault at 0x6FFFF000 (4 KiB below) counts as an overflow, while
  // one at 0x6FFE0000 (128 KiB below) falls through to the default action.
  if (stack_low != 0 && address < stack_low && address + kGuardSlack >= stack_low) {
    char name[32] = "main";
    if (gettid() != getpid()) pthread_getname_np(pthread_self(), name, sizeof name);
    // Only write and _exit are used here, because the handler runs inside a signal.
    write_all("\nthread '");
    write_all(name);
    write_all("' has overflowed its stack\n");
    _exit(134);
  }
  // Any other fault: fall back to the default action, which the return re-raises.
  struct sigaction plain {};
  plain.sa_handler = SIG_DFL;
  sigaction(signal, &plain, nullptr);
}

void install_handler() {
  struct sigaction action {};
  action.sa_sigaction = on_fault;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  sigaction(SIGSEGV, &action, nullptr);
  sigaction(SIGBUS, &action, nullptr);
}

}  // namespace

void guard_this_thread_stack() {
  static std::once_flag installed;
  std::call_once(installed, install_handler);

  // The handler cannot run on a stack that has just overflowed, so each thread gets this alternate
  // stack; SA_ONSTACK in install_handler selects it.
  thread_local char alternate[kAltStack];
  stack_t stack{};
  stack.ss_sp = alternate;
  stack.ss_size = sizeof alternate;
  sigaltstack(&stack, nullptr);

  pthread_attr_t attr;
  // If the attributes cannot be read, stack_low keeps its earlier value, 0 at first, and no fault
  // on this thread is reported as an overflow.
  if (pthread_getattr_np(pthread_self(), &attr) == 0) {
    void* low = nullptr;
    std::size_t size = 0;
    pthread_attr_getstack(&attr, &low, &size);
    pthread_attr_destroy(&attr);
    stack_low = reinterpret_cast<std::uintptr_t>(low);
  }
}

}  // namespace kivo
