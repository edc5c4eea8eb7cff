/*
 * Lets the browser control live in the host window and keeps its page confined. The control calls
 * in along two paths: the OLE site and frame methods, which mostly give fixed answers and report
 * the host window's geometry, and Invoke, which supplies the download limits and routes navigation
 * events to BeforeNavigate and NewWindow. Those two ask DecideNavigation and may pass the address
 * to openLink. Site and control hold references to each other, so the site has to be detached from
 * the control before its count can reach zero.
 */
#include "view/win32/BrowserSite.h"

#include <new>

#include <exdisp.h>
#include <exdispid.h>
#include <mshtmdid.h>
#include <shellapi.h>

#include "view/text/LinkPolicy.h"

// The set includes none of the flags that permit images, videos or background sounds, so those
// stay unloaded too. Invoke hands the value out when the ambient property is asked for.
const LONG kPageDownloadControl = DLCTL_NO_SCRIPTS | DLCTL_NO_JAVA | DLCTL_NO_RUNACTIVEXCTLS |
                                  DLCTL_NO_DLACTIVEXCTLS | DLCTL_NO_FRAMEDOWNLOAD |
                                  DLCTL_NO_BEHAVIORS | DLCTL_NO_CLIENTPULL | DLCTL_SILENT |
                                  static_cast<LONG>(DLCTL_FORCEOFFLINE);

namespace {

void OpenWithShell(const wchar_t* url) {
  ShellExecuteW(nullptr, L"open", url, nullptr, nullptr, SW_SHOWNORMAL);
}

// The by-reference boolean through which an event handler cancels, or null when the argument is
// not one.
VARIANT_BOOL* CancelFlag(DISPPARAMS* params, int index) {
  if (index < 0 || static_cast<UINT>(index) >= params->cArgs) return nullptr;
  VARIANT& arg = params->rgvarg[index];
  // With another type the union holds something other than a VARIANT_BOOL pointer, and writing
  // through it would corrupt memory.
  if (arg.vt != (VT_BYREF | VT_BOOL)) return nullptr;
  return arg.pboolVal;
}

// A string argument, passed either directly or by reference to a variant holding it.
const wchar_t* StringArgument(DISPPARAMS* params, int index) {
  // An index of -1, which NewWindow receives for the event form without an address, yields null
  // just like one past the end.
  if (index < 0 || static_cast<UINT>(index) >= params->cArgs) return nullptr;
  VARIANT* arg = &params->rgvarg[index];
  // Unwraps one level of variant, then takes a string held directly or by reference. The result
  // points into the sender's argument and is not copied, so it must not be kept beyond the event.
  if (arg->vt == (VT_BYREF | VT_VARIANT) && arg->pvarVal != nullptr) arg = arg->pvarVal;
  if (arg->vt == VT_BSTR) return arg->bstrVal;
  if (arg->vt == (VT_BYREF | VT_BSTR) && arg->pbstrVal != nullptr) return *arg->pbstrVal;
  return nullptr;
}

LinkAction Decide(const wchar_t* url) {
  static_assert(sizeof(wchar_t) == sizeof(wchar16), "OLE strings are UTF-16");
  // Reading stops after 4096 units, or sooner at a zero unit.
  return DecideNavigation(reinterpret_cast<const wchar16*>(url), 4096);
}

}  // namespace

BrowserSite::BrowserSite(HWND window) : hostWindow(window), openLink(OpenWithShell) {}

BrowserSite* BrowserSite::Create(HWND hostWindow) {
  return new (std::nothrow) BrowserSite(hostWindow);
}

STDMETHODIMP BrowserSite::QueryInterface(REFIID iid, void** result) {
  if (result == nullptr) return E_POINTER;
  // Each interface is a separate base with its own address, so the pointer is cast to the base
  // asked for. IUnknown goes through IOleClientSite because COM compares that pointer to tell
  // whether two objects are the same.
  if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IOleClientSite)) {
    *result = static_cast<IOleClientSite*>(this);
  } else if (IsEqualIID(iid, IID_IOleInPlaceSite)) {
    *result = static_cast<IOleInPlaceSite*>(this);
  } else if (IsEqualIID(iid, IID_IOleInPlaceFrame)) {
    *result = static_cast<IOleInPlaceFrame*>(this);
  } else if (IsEqualIID(iid, IID_IDispatch) || IsEqualIID(iid, DIID_DWebBrowserEvents2)) {
    // The navigation events arrive through the same dispatch entry.
    *result = static_cast<IDispatch*>(this);
  } else {
    *result = nullptr;
    return E_NOINTERFACE;
  }
  AddRef();
  return S_OK;
}

// The count changes without interlocking, so references have to be taken and dropped on one
// thread.
STDMETHODIMP_(ULONG) BrowserSite::AddRef() { return static_cast<ULONG>(++references_); }

STDMETHODIMP_(ULONG) BrowserSite::Release() {
  LONG count = --references_;
  if (count > 0) return static_cast<ULONG>(count);
  // Covers a site that still owns its control at the last release; ReleaseBrowser clears the
  // member before it drops its own reference. The member is emptied before the call, so code
  // reached from it finds no control here.
  if (control != nullptr) {
    IUnknown* held = control;
    control = nullptr;
    held->Release();
  }
  delete this;
  return 0;
}

STDMETHODIMP BrowserSite::SaveObject() { return E_NOTIMPL; }
STDMETHODIMP BrowserSite::GetMoniker(DWORD, DWORD, IMoniker** moniker) {
  // COM callers may look at an out pointer even after a failure, so it is cleared.
  if (moniker != nullptr) *moniker = nullptr;
  return E_NOTIMPL;
}
STDMETHODIMP BrowserSite::GetContainer(IOleContainer** container) {
  if (container != nullptr) *container = nullptr;
  return E_NOINTERFACE;
}
STDMETHODIMP BrowserSite::ShowObject() { return S_OK; }
STDMETHODIMP BrowserSite::OnShowWindow(BOOL) { return S_OK; }
STDMETHODIMP BrowserSite::RequestNewObjectLayout() { return E_NOTIMPL; }

STDMETHODIMP BrowserSite::GetWindow(HWND* window) {
  if (window == nullptr) return E_POINTER;
  // The control may still hold this object after the window is destroyed, so the stored handle is
  // checked before it is given out.
  if (!IsWindow(hostWindow)) {
    *window = nullptr;
    return S_FALSE;
  }
  *window = hostWindow;
  return S_OK;
}
STDMETHODIMP BrowserSite::ContextSensitiveHelp(BOOL) { return E_NOTIMPL; }

STDMETHODIMP BrowserSite::CanInPlaceActivate() { return S_OK; }
STDMETHODIMP BrowserSite::OnInPlaceActivate() { return S_OK; }
STDMETHODIMP BrowserSite::OnUIActivate() { return S_OK; }

// The site doubles as the frame, so handing out that pointer costs a reference. A null document
// tells the control that frame and document window are the same. Position and clip both cover the
// whole client area: 300 by 200 gives {0, 0, 300, 200}.
STDMETHODIMP BrowserSite::GetWindowContext(IOleInPlaceFrame** frame,
                                           IOleInPlaceUIWindow** document, LPRECT position,
                                           LPRECT clip, LPOLEINPLACEFRAMEINFO frameInfo) {
  if (frame == nullptr || document == nullptr || position == nullptr || clip == nullptr ||
      frameInfo == nullptr) {
    return E_POINTER;
  }
  *frame = static_cast<IOleInPlaceFrame*>(this);
  AddRef();
  *document = nullptr;
  // Zeroed so that a failed GetClientRect gives an empty area instead of stray values.
  RECT client = {0, 0, 0, 0};
  GetClientRect(hostWindow, &client);
  *position = {0, 0, client.right - client.left, client.bottom - client.top};
  *clip = *position;
  frameInfo->cb = sizeof(OLEINPLACEFRAMEINFO);
  frameInfo->fMDIApp = FALSE;
  frameInfo->hwndFrame = hostWindow;
  frameInfo->haccel = nullptr;
  frameInfo->cAccelEntries = 0;
  return S_OK;
}

STDMETHODIMP BrowserSite::Scroll(SIZE) { return E_NOTIMPL; }
STDMETHODIMP BrowserSite::OnUIDeactivate(BOOL) { return E_NOTIMPL; }
STDMETHODIMP BrowserSite::OnInPlaceDeactivate() { return S_OK; }
STDMETHODIMP BrowserSite::DiscardUndoState() { return E_NOTIMPL; }
STDMETHODIMP BrowserSite::DeactivateAndUndo() { return E_NOTIMPL; }
// The size is set from the host side by ResizeBrowser; a rectangle the control proposes is
// acknowledged without effect.
STDMETHODIMP BrowserSite::OnPosRectChange(LPCRECT) { return S_OK; }

STDMETHODIMP BrowserSite::GetBorder(LPRECT) { return E_NOTIMPL; }
STDMETHODIMP BrowserSite::RequestBorderSpace(LPCBORDERWIDTHS) { return E_NOTIMPL; }
STDMETHODIMP BrowserSite::SetBorderSpace(LPCBORDERWIDTHS) { return E_NOTIMPL; }
STDMETHODIMP BrowserSite::SetActiveObject(IOleInPlaceActiveObject*, LPCOLESTR) {
  return E_NOTIMPL;
}
STDMETHODIMP BrowserSite::InsertMenus(HMENU, LPOLEMENUGROUPWIDTHS) { return E_NOTIMPL; }
STDMETHODIMP BrowserSite::SetMenu(HMENU, HOLEMENU, HWND) { return E_NOTIMPL; }
STDMETHODIMP BrowserSite::RemoveMenus(HMENU) { return E_NOTIMPL; }
STDMETHODIMP BrowserSite::SetStatusText(LPCOLESTR) { return S_OK; }
STDMETHODIMP BrowserSite::EnableModeless(BOOL) { return E_NOTIMPL; }
STDMETHODIMP BrowserSite::TranslateAccelerator(LPMSG, WORD) { return S_OK; }

STDMETHODIMP BrowserSite::GetTypeInfoCount(UINT*) { return E_NOTIMPL; }
STDMETHODIMP BrowserSite::GetTypeInfo(UINT, LCID, ITypeInfo**) { return E_NOTIMPL; }
STDMETHODIMP BrowserSite::GetIDsOfNames(REFIID, LPOLESTR*, UINT count, LCID, DISPID* ids) {
  if (ids != nullptr && count > 0) ids[0] = DISPID_UNKNOWN;
  return DISP_E_UNKNOWNNAME;
}

// The member number alone picks the branch. The ambient property is answered through `result`, the
// events through their by-reference cancel argument.
STDMETHODIMP BrowserSite::Invoke(DISPID member, REFIID, LCID, WORD, DISPPARAMS* params,
                                 VARIANT* result, EXCEPINFO*, UINT*) {
  switch (member) {
    case DISPID_AMBIENT_DLCONTROL:
      if (result == nullptr) return E_POINTER;
      VariantInit(result);
      result->vt = VT_I4;
      result->lVal = kPageDownloadControl;
      return S_OK;
    case DISPID_BEFORENAVIGATE2:
      return params == nullptr ? E_POINTER : BeforeNavigate(params);
    case DISPID_NEWWINDOW2:
      // Arguments are stored in reverse. This form is (browser, cancel), so cancel sits at 0 and
      // there is no address. The other is (browser, cancel, flags, context, address), which puts
      // cancel at 3 and the address at 0.
      return params == nullptr ? E_POINTER : NewWindow(params, 0, -1);
    case DISPID_NEWWINDOW3:
      return params == nullptr ? E_POINTER : NewWindow(params, 3, 0);
    default:
      return DISP_E_MEMBERNOTFOUND;
  }
}

// Arguments arrive last first: (browser, address, flags, frame, post data, headers, cancel).
HRESULT BrowserSite::BeforeNavigate(DISPPARAMS* params) {
  // The exact count secures the fixed indices: cancel, the last of seven, is at 0 and the address,
  // the second, at 7 - 2 = 5.
  if (params->cArgs != 7) return DISP_E_BADPARAMCOUNT;
  VARIANT_BOOL* cancel = CancelFlag(params, 0);
  if (cancel == nullptr) return DISP_E_TYPEMISMATCH;
  const wchar_t* url = StringArgument(params, 5);
  LinkAction action = Decide(url);
  // Stay leaves the flag untouched. The other outcomes cancel, and of those only OpenOutside
  // passes the address on, so a refused link does nothing visible.
  if (action == LinkAction::Stay) return S_OK;
  *cancel = VARIANT_TRUE;
  if (action == LinkAction::OpenOutside && openLink != nullptr) openLink(url);
  return S_OK;
}

// A page never opens windows of the installer's browser; a permitted address goes to the user's
// browser instead. The second event form carries the address, the first does not.
HRESULT BrowserSite::NewWindow(DISPPARAMS* params, int cancelIndex, int urlIndex) {
  // The flag is set before the address is looked at, so the window is suppressed even when there
  // is no address or the policy refuses it.
  VARIANT_BOOL* cancel = CancelFlag(params, cancelIndex);
  if (cancel == nullptr) return DISP_E_TYPEMISMATCH;
  *cancel = VARIANT_TRUE;
  const wchar_t* url = StringArgument(params, urlIndex);
  if (url != nullptr && Decide(url) == LinkAction::OpenOutside && openLink != nullptr) {
    openLink(url);
  }
  return S_OK;
}
