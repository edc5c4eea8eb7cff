// Shows a comment text in a dialog: as a page in the system's browser control laid over the
// dialog's text control (the placeholder), or, when the browser cannot be used, as plain text in
// the placeholder itself.
#pragma once

#include <windows.h>
#include <ole2.h>

struct IWebBrowser2;
class BrowserSite;

// The window class of the host window that carries the browser control.
extern const char kHtmlHostClassName[];

struct TextView {
  TextView() = default;
  TextView(const TextView&) = delete;
  TextView& operator=(const TextView&) = delete;
  // Destroys a host window still left and ends OLE when this view started it.
  ~TextView();

  HINSTANCE instance = nullptr;
  HWND hostWindow = nullptr;
  BrowserSite* site = nullptr;
  IWebBrowser2* browser = nullptr;
  const char* text = nullptr;  // owned by the caller
  bool oleStarted = false;
  bool loaded = false;  // the last ShowText put its page into the browser
};

// Shows `text` (zero-terminated, UTF-8; plain text or HTML) over `placeholder`. The
// placeholder is hidden while the browser shows the page; otherwise it is shown again with the
// plain rendering of the text as its window text. A second call replaces the page.
void ShowText(TextView* view, HWND placeholder, HINSTANCE instance, const char* text);

// Destroys the host window and its control. The placeholder stays hidden: the caller shows it
// when it writes into it.
void DestroyHost(TextView* view);

// How the browser control's object is made; replaceable so that the host can be driven without a
// browser. Returns the previous factory; null restores the system's control. A new factory is
// tried again even if the last one never made a document.
using BrowserFactory = HRESULT (*)(IUnknown** control);
BrowserFactory SetBrowserFactory(BrowserFactory factory);

// How long ShowText waits for the control's document (10 seconds unless changed), so that a
// control that never makes one can be driven without waiting. Returns the previous limit. The
// wait happens at most once per process: once it has run out, every later view shows the plain
// rendering at once.
DWORD SetDocumentWaitLimit(DWORD milliseconds);
