// What the start dialog shows of a running extraction, at the rhythm of the screen. The engine
// reports after every read and write and for every file; drawing the progress bar, laying out
// the log and looking at the message queue that often costs more than the extraction itself,
// and shows nobody more. So the reports are kept and shown together, and the waiting messages
// handled, at most once a refresh interval, and at once before anything else takes the screen.
#pragma once

#include "host/KeepResponsive.h"
#include "platform/Types.h"

// A silent run's start dialog: never shown unless something goes wrong, so laying out its log
// all the same would cost more than the rest of a small run.
bool StartDialogHidden();
// Keeps the position for the progress bar.
void QueueProgress(uint64_t total, uint64_t done);
// Keeps a plain line for the message log. When it does not fit beside the kept ones, those are
// shown first; a line longer than all of them together is shown at once. A hidden start dialog
// (a silent run's) keeps every line: it may never be shown.
void QueueLogLine(const char* text);
// When a refresh interval has passed since the last refresh: shows what is kept and handles the
// waiting window messages (a bounded number of them).
void RefreshIfDue();
// Shows what is kept, now; the log lines only while the start dialog can be seen.
void ShowPendingUpdates();
// Shows everything kept, also in a hidden start dialog: for when it is about to be shown, and
// before a line that must follow the kept ones.
void ShowAllPendingUpdates();

// The clock of the rhythm; tests replace it. Null restores the system's. The next call of
// RefreshIfDue refreshes.
void SetRefreshClock(TickSource clock);
