/*
 * Keeps one process-wide flag that SIGINT, SIGTERM or RequestInterrupt sets and long-running work
 * polls through Interrupted(); each handled signal puts back its default action after the first
 * time.
 */
#include "host/runner/interrupt.h"

#include <csignal>

namespace zarn::host {
namespace {
// volatile sig_atomic_t is the type a signal handler can portably write for the main code to read.
volatile std::sig_atomic_t interrupted = 0;

extern "C" void OnInterrupt(int signal) {
  interrupted = 1;
  // The next Ctrl-C takes the default action.
  std::signal(signal, SIG_DFL);
}
}  // namespace

void InstallInterruptHandler() {
  std::signal(SIGINT, OnInterrupt);
  std::signal(SIGTERM, OnInterrupt);
}

bool Interrupted() { return interrupted != 0; }
void RequestInterrupt() { interrupted = 1; }
void ClearInterrupt() { interrupted = 0; }
void FreshLineAfterInterrupt(std::FILE* stream, bool terminal) {
  if (terminal) std::fputc('\n', stream);
}

}  // namespace zarn::host
