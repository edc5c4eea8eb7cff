#include "view/win32/TextView.h"


#include "platform/Memory.h"
#include "view/text/PlainRendering.h"
#include "view/win32/BrowserControl.h"
#include "view/win32/WindowText.h"

const char kHtmlHostClassName[] = "ZebHtmlClassName";

namespace {

LRESULT CALLBACK HostWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_NCCREATE: {
      auto* create = reinterpret_cast<CREATESTRUCTA*>(lParam);
      // Stored this early because WM_CREATE, which follows, already needs the view.
      SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
      break;
    }
    case WM_CREATE: {
      auto* view = reinterpret_cast<TextView*>(GetWindowLongPtrA(window, GWLP_USERDATA));
      if (view != nullptr) CreateBrowser(view, window);
      break;
    }
    case WM_DESTROY: {
      auto* view = reinterpret_cast<TextView*>(GetWindowLongPtrA(window, GWLP_USERDATA));
      // This also runs when the parent takes the host down with it; ReleaseBrowser then clears
      // `view->hostWindow`, so a later DestroyHost does not use a dead handle.
      if (view != nullptr) ReleaseBrowser(view, window);
      break;
    }
    case WM_SIZE: {
      auto* view = reinterpret_cast<TextView*>(GetWindowLongPtrA(window, GWLP_USERDATA));
      if (view != nullptr) ResizeBrowser(view, LOWORD(lParam), HIWORD(lParam));
      break;
    }
    default:
      break;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

void RegisterHostClass(HINSTANCE instance) {
  WNDCLASSA windowClass = {};
  windowClass.style = CS_DBLCLKS | CS_OWNDC | CS_SAVEBITS;
  windowClass.lpfnWndProc = HostWindowProc;
  windowClass.hInstance = instance;
  windowClass.hCursor = LoadCursor(nullptr, IDC_ARROW);
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  windowClass.lpszClassName = kHtmlHostClassName;
  RegisterClassA(&windowClass);  // fails harmlessly when the class exists
}

// The placeholder shows the plain rendering. Without memory its text stays as it was.
void ShowPlainText(HWND placeholder, const char* text) {
  ShowWindow(placeholder, SW_SHOW);
  char* plain = RenderForPlainPane(text, SIZE_MAX);
  if (plain == nullptr) return;
  SetText(placeholder, plain);
  Free(plain);
}

}  // namespace

TextView::~TextView() {
  // The host goes first, since releasing the control still needs OLE running.
  DestroyHost(this);
  if (oleStarted) OleUninitialize();
}

void ShowText(TextView* view, HWND placeholder, HINSTANCE instance, const char* text) {
  if (text == nullptr) text = "";
  if (!view->oleStarted) {
    // Only a successful start is balanced later; on a thread already set up for another model
    // OLE refuses, and the browser is then not tried.
    HRESULT started = OleInitialize(nullptr);
    view->oleStarted = SUCCEEDED(started);
  }
  view->loaded = false;
  ShowWindow(placeholder, SW_HIDE);
  RegisterHostClass(instance);
  view->instance = instance;
  view->text = text;

  RECT area = {0, 0, 0, 0};
  HWND parent = GetParent(placeholder);
  GetWindowRect(placeholder, &area);
  MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&area), 2);
  DestroyHost(view);

  if (view->oleStarted && BrowserWorthTrying()) {
    HWND host = CreateWindowExA(0, kHtmlHostClassName, nullptr, WS_CHILD, area.left + 1, area.top,
                                area.right - area.left - 2, area.bottom - area.top, parent,
                                nullptr, instance, view);
    view->hostWindow = host;
    if (host != nullptr) {
      ShowWindow(host, SW_SHOW);
      UpdateWindow(host);
    }
  }
  if (view->loaded) return;

  DestroyHost(view);
  ShowPlainText(placeholder, text);
}

void DestroyHost(TextView* view) {
  if (view->hostWindow == nullptr) return;
  HWND host = view->hostWindow;
  // Cleared before the call because DestroyWindow sends WM_DESTROY straight back into this view; a
  // nested DestroyHost then finds nothing to do.
  view->hostWindow = nullptr;
  DestroyWindow(host);
}
