// Ctrl-C (SIGINT) and SIGTERM during downloads, and SIGWINCH for the
// progress block: the handlers only set flags (and wake the download
// thread through a pipe); the threads read them. No plug-in is ever called
// from a handler.
#pragma once

namespace plghost {

// Takes SIGINT and SIGTERM from now on: the first sets the flag, a second
// one ends the process as the signal would have.
void CatchInterrupts();
bool Interrupted();
// Readable once an interrupt came: for poll() beside other descriptors.
// -1 before CatchInterrupts.
int InterruptFd();
// Empties the pipe, so that a poll on it waits again.
void DrainInterruptFd();
// The signal that interrupted (SIGINT, SIGTERM), or 0.
int InterruptSignal();

// Takes SIGWINCH: ResizeSeen() is then true once after each resize.
void CatchResize();
bool ResizeSeen();

}  // namespace plghost
