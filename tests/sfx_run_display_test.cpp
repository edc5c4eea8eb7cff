// What the start dialog shows of a run, driven through the application the engine reports to,
// by a clock of the test's own: the progress bar, the log and the waiting window messages are
// brought up to date at most once a refresh interval, the log lines in order, and at once where
// something else is about to take the screen.
#include <gtest/gtest.h>

#if defined(_WIN32) && defined(ZEBSFX_MODULE_PATH)

#include <windows.h>

#include <commctrl.h>

#include <string>
#include <vector>

#include "host/Rhythm.h"
#include "sfx/ScriptSettings.h"
#include "sfx/win32/ResourceIds.h"
#include "sfx/win32/RunDisplay.h"
#include "sfx/win32/SfxApp.h"
#include "sfx/win32/Win32Application.h"

namespace {

uint32_t now = 0;
uint32_t TestClock() { return now; }

// Messages of the test's own window: each WM_APP counts one, and a message whose wParam is set
// posts itself again until `reposts` have been made, like a message that keeps coming back.
int handled = 0;
int reposts = 0;
LRESULT CALLBACK CountingProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message != WM_APP) return DefWindowProcA(window, message, wParam, lParam);
  ++handled;
  if (wParam != 0 && reposts > 0) {
    --reposts;
    PostMessageA(window, WM_APP, wParam, 0);
  }
  return 0;
}

void DrainQueue() {
  MSG message;
  while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
}

class RunDisplay : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(LoadLibraryA("riched20.dll"), nullptr);
    HMODULE controls = LoadLibraryA("comctl32.dll");
    ASSERT_NE(controls, nullptr);
    auto init = reinterpret_cast<BOOL(WINAPI*)(const INITCOMMONCONTROLSEX*)>(
        reinterpret_cast<void*>(GetProcAddress(controls, "InitCommonControlsEx")));
    ASSERT_NE(init, nullptr);
    INITCOMMONCONTROLSEX classes = {sizeof classes, ICC_PROGRESS_CLASS};
    init(&classes);
    HINSTANCE instance = GetModuleHandleA(nullptr);
    dialog_ = CreateWindowExA(0, "STATIC", "run", WS_OVERLAPPEDWINDOW, 0, 0, 400, 300, nullptr,
                              nullptr, instance, nullptr);
    progress_ = CreateWindowExA(0, PROGRESS_CLASSA, "", WS_CHILD | WS_VISIBLE, 10, 10, 300, 20,
                                dialog_, reinterpret_cast<HMENU>(IDC_PROGRESS), instance, nullptr);
    pane_ = CreateWindowExA(0, "RichEdit20A", "", WS_CHILD | WS_VISIBLE | ES_MULTILINE, 10, 40,
                            300, 200, dialog_, reinterpret_cast<HMENU>(IDC_TEXT_PANE), instance,
                            nullptr);
    ASSERT_NE(progress_, nullptr);
    ASSERT_NE(pane_, nullptr);
    // The dialog of a run that shows itself; a silent run's stays hidden (see below).
    ShowWindow(dialog_, SW_SHOWNOACTIVATE);
    SendMessageA(progress_, PBM_SETRANGE, 0, MAKELPARAM(0, 100));
    SfxApp& app = Sfx();
    app.startDialog = dialog_;
    app.messagePaneReady = true;  // the pane above is the log's rich-edit control already
    app.extracting = true;
    app.messageLogUsed = false;
    now = 1000;
    SetRefreshClock(TestClock);
  }

  void TearDown() override {
    ShowPendingUpdates();  // nothing kept for the next test
    SetRefreshClock(nullptr);
    SfxApp& app = Sfx();
    app.startDialog = nullptr;
    app.messagePaneReady = false;
    app.extracting = false;
    app.messageLogUsed = false;
    if (dialog_ != nullptr) DestroyWindow(dialog_);
    DrainQueue();
  }

  int Position() const { return static_cast<int>(SendMessageA(progress_, PBM_GETPOS, 0, 0)); }

  std::vector<std::string> PaneLines() const {
    std::string text(static_cast<size_t>(GetWindowTextLengthA(pane_)) + 1, '\0');
    text.resize(static_cast<size_t>(GetWindowTextA(pane_, &text[0], static_cast<int>(text.size()))));
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
      size_t end = text.find_first_of("\r\n", start);
      if (end == std::string::npos) end = text.size();
      if (end > start) lines.push_back(text.substr(start, end - start));
      start = end + 1;
    }
    return lines;
  }

  Win32Application app_;
  HWND dialog_ = nullptr;
  HWND progress_ = nullptr;
  HWND pane_ = nullptr;
};

using Lines = std::vector<std::string>;

TEST_F(RunDisplay, ProgressAndLogShowAtMostOnceARefreshIntervalAndAtOnceWhenTheRunEnds) {
  app_.ShowProgress(200, 20);  // the first report of a run refreshes
  EXPECT_EQ(Position(), 10);
  app_.AppendLogLine("Extracting a", false);  // the first line replaces the intro at once
  EXPECT_EQ(PaneLines(), Lines({"Extracting a"}));

  // Reports within the interval are kept, the lines in order.
  now += 10;
  app_.ShowProgress(200, 60);
  app_.AppendLogLine("Extracting b", false);
  app_.ShowProgress(200, 100);
  app_.AppendLogLine("Extracting c", false);
  now = 1000 + kRefreshInterval - 1;
  app_.PumpOneMessage();
  EXPECT_EQ(Position(), 10);
  EXPECT_EQ(PaneLines(), Lines({"Extracting a"}));
  now = 1000 + kRefreshInterval;
  app_.PumpOneMessage();
  EXPECT_EQ(Position(), 50);
  EXPECT_EQ(PaneLines(), Lines({"Extracting a", "Extracting b", "Extracting c"}));

  // An error line shows at once, after the lines kept before it.
  now += 1;
  app_.AppendLogLine("Extracting d", false);
  app_.AppendLogLine("CRC failed in d", true);
  EXPECT_EQ(PaneLines(), Lines({"Extracting a", "Extracting b", "Extracting c", "Extracting d",
                                "CRC failed in d"}));

  // The run's end shows what was kept, without waiting for the clock.
  now += 1;
  app_.AppendLogLine("Extracting e", false);
  app_.ShowProgress(200, 200);
  EXPECT_EQ(Position(), 50);
  ShowPendingUpdates();
  EXPECT_EQ(Position(), 100);
  EXPECT_EQ(PaneLines().back(), "Extracting e");

  // So does a question, so that the user sees which file it is about (here one that the script
  // answers without a dialog).
  now += 1;
  app_.AppendLogLine("Extracting f", false);
  EXPECT_EQ(PaneLines().back(), "Extracting e");
  Settings().overwriteAll = true;
  char name[kPathBuffer] = "no such file here";
  EXPECT_EQ(app_.AskReplace(name, 1, 0), 'Y');
  Settings().overwriteAll = false;
  EXPECT_EQ(PaneLines().back(), "Extracting f");
}

TEST_F(RunDisplay, HiddenDialogKeepsEveryLineUntilItIsShownOrAnErrorFollows) {
  ShowWindow(dialog_, SW_HIDE);
  // Far more than a visible dialog keeps between two refreshes.
  Lines expected;
  for (int i = 0; i < 700; ++i) {
    expected.push_back("Extracting file number " + std::to_string(i));
    app_.AppendLogLine(expected.back().c_str(), false);
    now += kRefreshInterval;
    app_.ShowProgress(700, i + 1);
  }
  ShowPendingUpdates();
  EXPECT_TRUE(PaneLines().empty());
  EXPECT_EQ(Position(), 100);  // the bar is cheap to keep up to date

  // An error line follows every line kept before it.
  app_.AppendLogLine("CRC failed in the last file", true);
  expected.push_back("CRC failed in the last file");
  EXPECT_EQ(PaneLines(), expected);

  // The dialog about to be shown gets the lines kept since.
  app_.AppendLogLine("Extracting one more", false);
  ShowPendingUpdates();
  EXPECT_EQ(PaneLines(), expected);
  ShowAllPendingUpdates();
  expected.push_back("Extracting one more");
  EXPECT_EQ(PaneLines(), expected);
}

TEST_F(RunDisplay, WaitingMessagesAreHandledTogetherOnceARefreshIntervalAndBounded) {
  WNDCLASSA kind = {};
  kind.lpfnWndProc = CountingProcedure;
  kind.hInstance = GetModuleHandleA(nullptr);
  kind.lpszClassName = "ZebRunDisplayCounter";
  RegisterClassA(&kind);
  HWND counter = CreateWindowExA(0, kind.lpszClassName, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                 kind.hInstance, nullptr);
  ASSERT_NE(counter, nullptr);
  app_.PumpOneMessage();  // the first refresh
  DrainQueue();

  handled = 0;
  for (int i = 0; i < 3; ++i) PostMessageA(counter, WM_APP, 0, 0);
  now += kRefreshInterval - 1;
  app_.PumpOneMessage();
  app_.ShowProgress(100, 1);
  EXPECT_EQ(handled, 0);
  now += 1;
  app_.PumpOneMessage();
  EXPECT_EQ(handled, 3);  // all of them in one refresh, not one a report

  // A message that keeps coming back holds one refresh for a bounded number of messages only.
  handled = 0;
  reposts = 1000;
  PostMessageA(counter, WM_APP, 1, 0);
  now += kRefreshInterval;
  app_.PumpOneMessage();
  EXPECT_GT(handled, 3);
  EXPECT_LT(handled, 100);
  reposts = 0;
  DrainQueue();
  DestroyWindow(counter);
}

}  // namespace

#endif
