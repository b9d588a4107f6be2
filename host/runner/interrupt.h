// Ctrl-C: the first one asks the runner to stop cleanly (finish or abandon
// the frames in hand, remove temporaries); a second one ends it at once.
#pragma once
#include <cstdio>

namespace zarn::host {
void InstallInterruptHandler();
bool Interrupted();
// For tests and the demo: behave as if Ctrl-C had been pressed.
void RequestInterrupt();
// For tests: forget an earlier RequestInterrupt.
void ClearInterrupt();
// Before the message that tells of Ctrl-C: on a terminal the ^C it echoed
// is where the cursor was, so the message starts on a fresh line.
void FreshLineAfterInterrupt(std::FILE* stream, bool terminal);
}  // namespace zarn::host
