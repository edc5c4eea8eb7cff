// Drives a running self-extracting module from outside, as a user would: finds its windows,
// reads and sets controls, presses buttons by message, and takes pictures of windows.
// Windows only.
#pragma once

#ifdef _WIN32

#include <windows.h>

#include <string>
#include <vector>

namespace zebtest {

// Every text of the driver is UTF-8: names, window texts and captions in any language pass
// through the wide functions to the module and back.
std::wstring WideString(const std::string& utf8);
std::string Utf8String(const std::wstring& wide);

class ModuleProcess {
 public:
  ModuleProcess() = default;
  ~ModuleProcess();  // ends the process if it still runs
  ModuleProcess(const ModuleProcess&) = delete;
  ModuleProcess& operator=(const ModuleProcess&) = delete;

  // Starts `program` with the command-line tail `tail` (such as " /s") in `folder`.
  bool Start(const std::string& program, const std::string& tail, const std::string& folder);
  // The exit code once the process has ended; -1 if it is still running after `seconds` (it is
  // then ended).
  int Wait(int seconds = 120);
  bool Running() const;

  // The first visible top-level dialog of the process whose caption is `caption` (any when
  // empty); waits up to `seconds`. Null when there is none by then or the process has ended.
  HWND WaitForDialog(const std::string& caption, int seconds = 60) const;
  // Every visible top-level window of the process.
  std::vector<HWND> Windows() const;

 private:
  PROCESS_INFORMATION info_{};
};

std::string WindowText(HWND window);
std::string ControlText(HWND dialog, int id);
void SetControlText(HWND dialog, int id, const std::string& text);
// Types `text` (UTF-8) into the edit control `control` as the keyboard would: one character
// message per UTF-16 unit, posted, so that each passes the module's message loop first.
void TypeText(HWND control, const std::string& text);
// The edit control of `id`: the edit part of a combo box, or the control itself.
HWND EditOf(HWND dialog, int id);
// Presses a button by posting its command to the dialog: the call returns at once, even when
// the button starts a long run.
void PressButton(HWND dialog, int id);
bool IsControlEnabled(HWND dialog, int id);
// Waits until `predicate` holds, checking every 50 ms for up to `seconds`; its last result.
template <typename Predicate>
bool WaitUntil(Predicate predicate, int seconds = 60) {
  for (int i = 0; i < seconds * 20; ++i) {
    if (predicate()) return true;
    Sleep(50);
  }
  return predicate();
}

// The character format (bold, colour) of the text of line `line` in a rich-edit control of
// another process.
struct LineFormat {
  bool bold;
  bool autoColour;
  COLORREF colour;
};
bool ReadLineFormat(HANDLE process, HWND richEdit, int line, LineFormat* format);
HANDLE OpenForMemory(HWND window);

// A picture of `window` as it is on the screen: 24-bit pixels, rows top down.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<unsigned char> rgb;
  // How many pixels have exactly this colour.
  size_t Count(unsigned char r, unsigned char g, unsigned char b) const;
};
Picture TakePicture(HWND window);
// Writes the picture as a PNG file (uncompressed deflate blocks: large, but needs no library).
bool SavePng(const Picture& picture, const std::string& path);
// Saves into the folder named by ZEB_SCREENSHOT_DIR, when that is set; otherwise does nothing.
void KeepScreenshot(const Picture& picture, const std::string& name);

// A path as the module sees it: a cross-built test has Unix paths, and under wine the drive Z:
// maps the Unix root.
std::string WindowsPath(std::string path);

// The module that installers are made from: the one ZEB_TEST_MODULE names (such as the shipped
// i686 module, for a run under 32-bit wine), or else `built`, the one built beside the tests.
std::string ModuleUnderTest(const char* built);

// The captions of the module's dialogs that are no message boxes.
extern const char kStartDialogCaption[];
extern const char kPasswordDialogCaption[];

// A message box of the module: its caption and text.
struct Box {
  std::string caption;
  std::string text;
};
// The first visible message box: a dialog with a caption that is neither the start dialog nor
// the password dialog; null when there is none. Every question of the module has a caption; a
// nameless dialog that wine may show while a dialog ends is left alone.
HWND FindMessageBox(const ModuleProcess& module);
// Plays the user who only acknowledges: every message box is read and confirmed, a Close button
// is pressed. Returns the exit code, or -1 when the module did not end.
int AcknowledgeToEnd(ModuleProcess& module, std::vector<Box>* boxes = nullptr);

// The lines of a window's text that show something, without the blanks before them (the plain
// rendering keeps those that the markup's own layout leaves between tags).
std::vector<std::string> Lines(const std::string& text);

// The lines of a run log (/log=FILE) without their line ends. A line that does not end in CR LF,
// the last one included, is returned with a trailing "<no CR LF>", so that it fails any
// comparison with the expected text.
std::vector<std::string> LogLines(const std::string& path);

// A line of a message block: the key is the CRC-32 of the kind, the section and the built-in
// text.
std::string MessageBlockEntry(char kind, const std::string& section, const std::string& text,
                              const std::string& translation);

}  // namespace zebtest

#endif
