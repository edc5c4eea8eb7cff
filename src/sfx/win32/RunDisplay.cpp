#include "sfx/win32/RunDisplay.h"

#include "host/ProgressPercent.h"
#include "host/Rhythm.h"
#include "platform/Memory.h"
#include "platform/Strings.h"
#include "sfx/win32/MessageLog.h"
#include "sfx/win32/ResourceIds.h"
#include "sfx/win32/SfxApp.h"

namespace {

// Enough for a burst of input and the paints it causes; a message that keeps coming back cannot
// hold the run for longer than this many.
constexpr int kMessagesPerRefresh = 32;

// A few hundred file names: more than one refresh interval brings, even of tiny files. Only a
// hidden dialog keeps more.
constexpr size_t kLogQueueBytes = 16384;
constexpr char kLineBreak[] = "\r\n";
constexpr size_t kLineBreakBytes = 2;

TickSource clock = TickCount;
Rhythm rhythm(kRefreshInterval);
bool refreshing = false;

DynArray<char> logQueue;  // the kept lines joined by line breaks, without a terminator

bool progressKept = false;
uint64_t progressTotal = 0;
uint64_t progressDone = 0;
unsigned shownPercent = ~0u;

void ShowQueuedLogLines() {
  if (logQueue.Size() == 0) return;
  logQueue.Push(0);
  // The log ends every insertion with a line break, so the lines are joined by the same break.
  AppendToMessageLog(logQueue.Data(), false);
  // A hidden run's queue may have grown large; it is not needed again.
  if (logQueue.Size() > kLogQueueBytes) {
    logQueue.Reset();
  } else {
    logQueue.Clear();
  }
}

void ShowKeptProgress() {
  if (!progressKept) return;
  progressKept = false;
  const unsigned percent = ProgressPercent(progressTotal, progressDone);
  HWND dialog = Sfx().startDialog;
  // The bar draws itself again for every position it is given, even the one it shows.
  if (dialog == nullptr || percent == shownPercent) return;
  shownPercent = percent;
  SendDlgItemMessageW(dialog, IDC_PROGRESS, PBM_SETPOS, percent, 0);
}

}  // namespace

bool StartDialogHidden() {
  HWND dialog = Sfx().startDialog;
  return dialog != nullptr && !IsWindowVisible(dialog);
}

void QueueProgress(uint64_t total, uint64_t done) {
  progressTotal = total;
  progressDone = done;
  progressKept = true;
}

void QueueLogLine(const char* text) {
  const size_t length = StrLen(text);
  if (!StartDialogHidden()) {
    const size_t separator = logQueue.Size() > 0 ? kLineBreakBytes : 0;
    if (logQueue.Size() + separator + length + 1 > kLogQueueBytes) ShowQueuedLogLines();
    if (length + 1 > kLogQueueBytes) {
      AppendToMessageLog(text, false);
      return;
    }
  }
  const size_t start = logQueue.Size();
  const size_t separator = start > 0 ? kLineBreakBytes : 0;
  logQueue.Resize(start + separator + length);
  if (separator > 0) MemCopy(logQueue.Data() + start, kLineBreak, kLineBreakBytes);
  MemCopy(logQueue.Data() + start + separator, text, length);
}

void ShowPendingUpdates() {
  if (!StartDialogHidden()) ShowQueuedLogLines();
  ShowKeptProgress();
}

void ShowAllPendingUpdates() {
  ShowQueuedLogLines();
  ShowKeptProgress();
}

void RefreshIfDue() {
  // A message handled here may report in turn; that is part of this refresh.
  if (refreshing || !rhythm.Due(clock())) return;
  refreshing = true;
  ShowPendingUpdates();
  for (int i = 0; i < kMessagesPerRefresh && PumpOneMessage(); ++i) {
  }
  refreshing = false;
}

void SetRefreshClock(TickSource source) {
  clock = source != nullptr ? source : TickCount;
  rhythm.Restart();
}
