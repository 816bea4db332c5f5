// An interrupted run (SIGINT, SIGTERM, SIGHUP) leaves no temporary file behind: the handler
// removes the one being written, then ends the process by the same signal, so that the
// caller sees the usual status of that signal.
//
// This is the program's one piece of global mutable state: a signal handler can reach
// nothing else. It holds the name of at most one temporary file, which is all the program
// ever has open (its files are written one after the other); the name is copied in, and
// taken out again, with those signals blocked, so that the handler never sees half a name
// and never removes a file that has already taken its final name.
#pragma once

#include <csignal>

namespace arborix {

// Installs the handler for each of the signals that is not ignored (a run started with
// "nohup" or in the background keeps ignoring what it ignored).
void install_interrupt_cleanup();

// Blocks the signals while it lives: creating a temporary file and recording its name, or
// renaming it and forgetting the name, is one step for the handler.
class InterruptsHeld {
 public:
  InterruptsHeld();
  InterruptsHeld(const InterruptsHeld&) = delete;
  InterruptsHeld& operator=(const InterruptsHeld&) = delete;
  ~InterruptsHeld();

 private:
  sigset_t saved_;  // the mask before
};

// The temporary file that an interrupt removes; a name too long to keep is not kept. Call
// with the interrupts held.
void remove_on_interrupt(const char* path);

// Forgets `path` if it is the one kept (it took its final name, or is gone). Call with the
// interrupts held.
void forget_removal(const char* path);

}  // namespace arborix
