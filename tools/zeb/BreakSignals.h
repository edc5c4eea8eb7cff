// Interrupts from outside (Ctrl+C, a terminal closing, a kill) become the engine's break request,
// so a run stops at its next check and removes the file it was writing instead of leaving it
// half written behind a size that was reserved up front.
#pragma once

// SIGINT, SIGTERM and SIGHUP on POSIX; Ctrl+C and Ctrl+Break on the Windows console.
void InstallBreakSignals();
// True once one of them has arrived (and before PassBreakPoint).
bool BreakSignalled();
// The run reaches the step that cannot be undone (an archive taking its new contents): true
// when no break came first, and from then on breaks are no longer taken up; false when one did,
// and the run stops instead.
bool PassBreakPoint();

// A write to a pipe whose reader has gone, or past a file-size limit, fails with an error that
// the tool reports (SIGPIPE and SIGXFSZ would end the process without a word). First thing in
// main, before anything is written.
void IgnoreWriteSignals();
