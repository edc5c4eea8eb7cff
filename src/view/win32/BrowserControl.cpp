#include "view/win32/BrowserControl.h"

#include <exdisp.h>
#include <string.h>
#include <ocidl.h>
#include <oleauto.h>

#include "platform/Memory.h"
#include "view/text/PageDocument.h"
#include "view/win32/BrowserSite.h"

namespace {

// How long the control may take to make its document before the view gives up on it.
DWORD documentWaitMs = 10000;
// A control that let that time pass without a document will not make one for the next view
// either: every later view of the process shows the plain rendering at once, instead of one
// more blank wait before each dialog.
bool documentNeverCame = false;

HRESULT CreateSystemBrowser(IUnknown** control) {
  CLSID id;
  HRESULT result = CLSIDFromProgID(L"Shell.Explorer", &id);
  if (FAILED(result)) return result;
  return CoCreateInstance(id, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER, IID_IUnknown,
                          reinterpret_cast<void**>(control));
}

BrowserFactory currentFactory = CreateSystemBrowser;

template <typename Interface>
Interface* Ask(IUnknown* object, REFIID iid) {
  void* result = nullptr;
  if (object == nullptr || FAILED(object->QueryInterface(iid, &result))) return nullptr;
  return static_cast<Interface*>(result);
}

void DoVerb(BrowserSite* site, LONG verb) {
  IOleObject* object = Ask<IOleObject>(site->control, IID_IOleObject);
  if (object == nullptr) return;
  object->DoVerb(verb, nullptr, static_cast<IOleClientSite*>(site), 0, site->hostWindow,
                 &site->area);
  object->Release();
}

// Subscribes the site to the browser's navigation events, so that links never load inside the
// installer's window.
void GuardNavigation(BrowserSite* site) {
  IConnectionPointContainer* container =
      Ask<IConnectionPointContainer>(site->control, IID_IConnectionPointContainer);
  if (container == nullptr) return;
  IConnectionPoint* point = nullptr;
  if (SUCCEEDED(container->FindConnectionPoint(DIID_DWebBrowserEvents2, &point))) {
    DWORD cookie = 0;
    if (SUCCEEDED(point->Advise(static_cast<IDispatch*>(site), &cookie))) {
      site->eventsCookie = cookie;
    }
    point->Release();
  }
  container->Release();
}

void DropNavigationGuard(BrowserSite* site) {
  if (site->eventsCookie == 0) return;
  IConnectionPointContainer* container =
      Ask<IConnectionPointContainer>(site->control, IID_IConnectionPointContainer);
  if (container != nullptr) {
    IConnectionPoint* point = nullptr;
    if (SUCCEEDED(container->FindConnectionPoint(DIID_DWebBrowserEvents2, &point))) {
      point->Unadvise(site->eventsCookie);
      point->Release();
    }
    container->Release();
  }
  site->eventsCookie = 0;
}

// Major version on NT-family systems, 0 elsewhere.
DWORD NtMajorVersion() {
  OSVERSIONINFOA info = {};
  info.dwOSVersionInfoSize = sizeof info;
  if (!GetVersionExA(&info)) return 0;
  return info.dwPlatformId == VER_PLATFORM_WIN32_NT ? info.dwMajorVersion : 0;
}

// The page travels as UTF-8 except on Windows 95 family systems older than build 1998, whose
// browser cannot read it.
bool BrowserReadsUtf8() {
  OSVERSIONINFOA info = {};
  info.dwOSVersionInfoSize = sizeof info;
  if (!GetVersionExA(&info)) return true;
  return !(info.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS && LOWORD(info.dwBuildNumber) < 1998);
}

// Puts the page into a movable global block: behind the UTF-8 byte-order mark when its head
// declares UTF-8, which the page is already, as all of the program's text is. Null when memory
// runs out.
HGLOBAL PageBlock(const PageDocument& page) {
  const size_t mark = page.charsetAt != kNoCharset ? 3 : 0;
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, page.length + mark);
  char* target = block != nullptr ? static_cast<char*>(GlobalLock(block)) : nullptr;
  if (target == nullptr) {
    if (block != nullptr) GlobalFree(block);
    return nullptr;
  }
  memcpy(target, "\xEF\xBB\xBF", mark);
  memcpy(target + mark, page.bytes, page.length);
  GlobalUnlock(block);
  return block;
}

// Waits for the control's document, dispatching the thread's messages meanwhile, and loads the
// page into it.
bool WaitAndLoad(IWebBrowser2* browser, IStream* stream) {
  const DWORD start = GetTickCount();
  IDispatch* document = nullptr;
  for (;;) {
    if (SUCCEEDED(browser->get_Document(&document)) && document != nullptr) break;
    document = nullptr;
    if (GetTickCount() - start >= documentWaitMs) {
      documentNeverCame = true;
      return false;
    }
    MSG message;
    if (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    } else {
      // Sleeps until a message arrives instead of spinning on an empty queue.
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
    }
  }
  bool loaded = false;
  IPersistStreamInit* persist = Ask<IPersistStreamInit>(document, IID_IPersistStreamInit);
  if (persist != nullptr) {
    if (SUCCEEDED(persist->InitNew())) loaded = SUCCEEDED(persist->Load(stream));
    persist->Release();
  }
  document->Release();
  return loaded;
}

void LoadDocument(TextView* view) {
  if (view->browser == nullptr) return;
  BSTR blank = SysAllocString(L"about:blank");
  if (blank == nullptr) return;
  view->browser->Navigate(blank, nullptr, nullptr, nullptr, nullptr);
  SysFreeString(blank);

  PageDocument page;
  if (!ComposePage(view->text, SIZE_MAX, BrowserReadsUtf8(), &page)) return;
  HGLOBAL block = PageBlock(page);
  Free(page.bytes);
  if (block == nullptr) return;
  IStream* stream = nullptr;
  if (FAILED(CreateStreamOnHGlobal(block, TRUE, &stream))) {
    GlobalFree(block);
    return;
  }
  // The wait dispatches messages, and one of them may destroy the host window: the browser is
  // held for the wait, and a page that outlived its window does not count as shown.
  IWebBrowser2* browser = view->browser;
  browser->AddRef();
  bool loaded = WaitAndLoad(browser, stream);
  view->loaded = loaded && view->browser == browser;
  browser->Release();
  stream->Release();
}

}  // namespace

BrowserFactory SetBrowserFactory(BrowserFactory factory) {
  BrowserFactory previous = currentFactory;
  currentFactory = factory != nullptr ? factory : CreateSystemBrowser;
  documentNeverCame = false;
  return previous;
}

DWORD SetDocumentWaitLimit(DWORD milliseconds) {
  DWORD previous = documentWaitMs;
  documentWaitMs = milliseconds;
  return previous;
}

bool BrowserWorthTrying() { return !documentNeverCame; }

void CreateBrowser(TextView* view, HWND window) {
  // The browser of NT 4 and older cannot be hosted this way.
  DWORD nt = NtMajorVersion();
  if (nt >= 1 && nt <= 4) return;

  view->hostWindow = window;
  BrowserSite* site = BrowserSite::Create(window);
  if (site == nullptr) return;
  view->site = site;
  RECT client = {0, 0, 0, 0};
  GetClientRect(window, &client);
  site->area = client;

  IUnknown* control = nullptr;
  if (FAILED(currentFactory(&control))) control = nullptr;
  site->control = control;
  if (control != nullptr) {
    if (IOleObject* object = Ask<IOleObject>(control, IID_IOleObject)) {
      object->SetClientSite(static_cast<IOleClientSite*>(site));
      object->Release();
    }
    if (IPersistStreamInit* persist = Ask<IPersistStreamInit>(control, IID_IPersistStreamInit)) {
      persist->InitNew();
      persist->Release();
    }
    GuardNavigation(site);
    DoVerb(site, OLEIVERB_INPLACEACTIVATE);
    DoVerb(site, OLEIVERB_SHOW);
    DoVerb(site, OLEIVERB_UIACTIVATE);
    view->browser = Ask<IWebBrowser2>(control, IID_IWebBrowser2);
    if (view->browser != nullptr) view->browser->put_Offline(VARIANT_TRUE);
  }
  LoadDocument(view);
}

void ReleaseBrowser(TextView* view, HWND window) {
  if (view->hostWindow == window) view->hostWindow = nullptr;
  if (view->browser != nullptr) {
    view->browser->Release();
    view->browser = nullptr;
  }
  BrowserSite* site = view->site;
  if (site == nullptr) return;
  view->site = nullptr;
  if (site->control != nullptr) {
    DropNavigationGuard(site);
    if (IOleObject* object = Ask<IOleObject>(site->control, IID_IOleObject)) {
      object->Close(OLECLOSE_NOSAVE);
      object->SetClientSite(nullptr);
      object->Release();
    }
    if (IOleInPlaceObject* inPlace = Ask<IOleInPlaceObject>(site->control, IID_IOleInPlaceObject)) {
      inPlace->UIDeactivate();
      inPlace->InPlaceDeactivate();
      inPlace->Release();
    }
    IUnknown* control = site->control;
    site->control = nullptr;
    control->Release();
  }
  site->Release();
}

void ResizeBrowser(TextView* view, int width, int height) {
  BrowserSite* site = view->site;
  if (site == nullptr) return;
  site->area = {0, 0, width, height};
  if (IOleInPlaceObject* inPlace = Ask<IOleInPlaceObject>(site->control, IID_IOleInPlaceObject)) {
    inPlace->SetObjectRects(&site->area, &site->area);
    inPlace->Release();
  }
}
