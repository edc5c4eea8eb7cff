// Interrupts from outside (Ctrl+C, a terminal closing, a kill) become the engine's break request,
// so a run stops at its next check and removes the file it was writing instead of leaving it
// half written behind a size that was reserved up front.
#pragma once

// SIGINT, SIGTERM and SIGHUP on POSIX; Ctrl+C and Ctrl+Break on the Windows console.
void InstallBreakSignals();
// True once one of them has arrived.
bool BreakSignalled();
