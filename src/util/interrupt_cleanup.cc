#include "util/interrupt_cleanup.h"

#include <unistd.h>

#include <cstring>

namespace arborix {
namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

// The state the handler reads; written only while the signals are blocked.
struct PendingRemoval {
  char path[4096];
  volatile std::sig_atomic_t kept;  // 1 while `path` names a temporary file
};
PendingRemoval pending{};  // NOLINT: the handler's state, see the header

sigset_t interrupt_set() {
  sigset_t set;
  sigemptyset(&set);
  for (const int s : kSignals) sigaddset(&set, s);
  return set;
}

// Only async-signal-safe calls: unlink, sigaction, raise.
extern "C" void on_interrupt(int signal_number) {
  if (pending.kept != 0) ::unlink(pending.path);
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  ::sigaction(signal_number, &fallback, nullptr);
  // Delivered once the handler returns and the signal is no longer blocked.
  ::raise(signal_number);
}

}  // namespace

void install_interrupt_cleanup() {
  for (const int s : kSignals) {
    struct sigaction old {};
    if (::sigaction(s, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    action.sa_handler = on_interrupt;
    action.sa_mask = interrupt_set();  // one handler at a time
    ::sigaction(s, &action, nullptr);
  }
}

InterruptsHeld::InterruptsHeld() {
  const sigset_t set = interrupt_set();
  ::sigprocmask(SIG_BLOCK, &set, &saved_);
}

InterruptsHeld::~InterruptsHeld() {
  ::sigprocmask(SIG_SETMASK, &saved_, nullptr);
}

void remove_on_interrupt(const char* path) {
  const std::size_t size = std::strlen(path);
  if (size >= sizeof pending.path) return;
  std::memcpy(pending.path, path, size + 1);
  pending.kept = 1;
}

void forget_removal(const char* path) {
  if (pending.kept != 0 && std::strcmp(pending.path, path) == 0) pending.kept = 0;
}

}  // namespace arborix
