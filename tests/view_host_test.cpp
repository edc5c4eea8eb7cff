// The browser host of the comment text view: the site object's interfaces and reference counts,
// its navigation guard, and the fallback to the placeholder when OLE or the control fails.
#ifdef _WIN32

#include <gtest/gtest.h>

#include <windows.h>
#include <exdisp.h>
#include <exdispid.h>
#include <mshtmdid.h>

#include <string>
#include <thread>
#include <vector>

#include "view/win32/BrowserSite.h"
#include "view/win32/TextView.h"

namespace {

// A control object that answers only IUnknown and counts its references.
class CountedControl final : public IUnknown {
 public:
  // Starts at one for the test's own stack variable, so a count back at 1 means every reference
  // handed out has been returned.
  LONG references = 1;
  STDMETHODIMP QueryInterface(REFIID iid, void** result) override {
    if (!IsEqualIID(iid, IID_IUnknown)) {
      *result = nullptr;
      // Any other interface is refused with a cleared result, so a host given this object cannot
      // obtain a browser interface from it.
      return E_NOINTERFACE;
    }
    *result = this;
    // The pointer handed out carries its own reference, which the caller must release.
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++references; }
  // Reaching zero deletes nothing, because the object lives on a test's stack; the test can still
  // read `references` afterwards.
  STDMETHODIMP_(ULONG) Release() override { return --references; }
};

// Reads the count without changing it: Release returns what is left after undoing the AddRef, so a
// site with one owner goes from 1 to 2 and back, and gives 1.
ULONG CountOf(BrowserSite* site) {
  IOleClientSite* object = site;
  object->AddRef();
  return object->Release();
}

// Each successful query adds one reference: the six entries take the count from 1 to 7, and the
// query back through the frame makes it 8. Refused queries add none. The closing loop then
// releases seven times, and the last Release must return 0.
TEST(BrowserSite, AnswersItsFourInterfacesOnOneCount) {
  BrowserSite* site = BrowserSite::Create(nullptr);
  ASSERT_NE(site, nullptr);
  struct Entry {
    const IID* iid;
    // The casts matter because each interface base may sit at its own address inside the site.
    // IUnknown has to be answered with one fixed pointer, the IOleClientSite one, and the browser
    // events are a dispatch interface, so they share the IDispatch pointer.
    void* expected;
  } entries[] = {
      {&IID_IUnknown, static_cast<IOleClientSite*>(site)},
      {&IID_IOleClientSite, static_cast<IOleClientSite*>(site)},
      {&IID_IOleInPlaceSite, static_cast<IOleInPlaceSite*>(site)},
      {&IID_IOleInPlaceFrame, static_cast<IOleInPlaceFrame*>(site)},
      {&IID_IDispatch, static_cast<IDispatch*>(site)},
      {&DIID_DWebBrowserEvents2, static_cast<IDispatch*>(site)},
  };
  ULONG expectedCount = 1;
  for (const Entry& entry : entries) {
    void* result = nullptr;
    EXPECT_EQ(site->QueryInterface(*entry.iid, &result), S_OK);
    EXPECT_EQ(result, entry.expected);
    // The expected count is raised before the comparison, so an entry that forgets its AddRef
    // fails at once rather than at the end.
    EXPECT_EQ(CountOf(site), ++expectedCount);
  }
  // Every entry reaches the same object again.
  IOleInPlaceFrame* frame = static_cast<IOleInPlaceFrame*>(site);
  void* back = nullptr;
  EXPECT_EQ(frame->QueryInterface(IID_IOleClientSite, &back), S_OK);
  EXPECT_EQ(back, static_cast<IOleClientSite*>(site));
  ++expectedCount;

  for (const IID* refused : {&IID_IOleObject, &IID_IWebBrowser2, &IID_IOleContainer}) {
    // Starts as a non-null pointer, so finding null afterwards proves that the refusal cleared it.
    void* result = site;
    EXPECT_EQ(site->QueryInterface(*refused, &result), E_NOINTERFACE);
    EXPECT_EQ(result, nullptr);
  }
  EXPECT_EQ(site->QueryInterface(IID_IUnknown, nullptr), E_POINTER);
  EXPECT_EQ(CountOf(site), expectedCount);

  while (expectedCount > 1) EXPECT_EQ(site->Release(), --expectedCount);
  EXPECT_EQ(site->Release(), 0u);
}

TEST(BrowserSite, LastReleaseReleasesTheControlItStillHolds) {
  CountedControl control;
  BrowserSite* site = BrowserSite::Create(nullptr);
  ASSERT_NE(site, nullptr);
  // Stored without an AddRef, so the site takes over the control's single initial reference and is
  // expected to give it back when it dies.
  site->control = &control;
  site->AddRef();
  // One owner remains, so the control must still be untouched; only the second Release may take
  // its count from 1 to 0.
  EXPECT_EQ(site->Release(), 1u);
  EXPECT_EQ(control.references, 1);
  EXPECT_EQ(site->Release(), 0u);
  EXPECT_EQ(control.references, 0);
}

TEST(BrowserSite, FixedAnswers) {
  BrowserSite* site = BrowserSite::Create(nullptr);
  ASSERT_NE(site, nullptr);
  // Both pointers begin as non-null dummies that are never dereferenced; the null checks after the
  // table then prove that GetContainer and GetMoniker wrote to them.
  IOleContainer* container = reinterpret_cast<IOleContainer*>(site);
  IMoniker* moniker = reinterpret_cast<IMoniker*>(site);
  RECT rect = {};
  SIZE extent = {};
  // The methods run while this table is being initialised, top to bottom, so every result is
  // already stored when the loop compares them. The method name is there to label a failure.
  const struct {
    const char* method;
    HRESULT result;
    HRESULT expected;
  } answers[] = {
      {"SaveObject", site->SaveObject(), E_NOTIMPL},
      {"GetMoniker", site->GetMoniker(0, 0, &moniker), E_NOTIMPL},
      {"GetContainer", site->GetContainer(&container), E_NOINTERFACE},
      {"ShowObject", site->ShowObject(), S_OK},
      {"OnShowWindow", site->OnShowWindow(TRUE), S_OK},
      {"RequestNewObjectLayout", site->RequestNewObjectLayout(), E_NOTIMPL},
      {"ContextSensitiveHelp", site->ContextSensitiveHelp(TRUE), E_NOTIMPL},
      {"CanInPlaceActivate", site->CanInPlaceActivate(), S_OK},
      {"OnInPlaceActivate", site->OnInPlaceActivate(), S_OK},
      {"OnUIActivate", site->OnUIActivate(), S_OK},
      {"Scroll", site->Scroll(extent), E_NOTIMPL},
      {"OnUIDeactivate", site->OnUIDeactivate(FALSE), E_NOTIMPL},
      {"OnInPlaceDeactivate", site->OnInPlaceDeactivate(), S_OK},
      {"DiscardUndoState", site->DiscardUndoState(), E_NOTIMPL},
      {"DeactivateAndUndo", site->DeactivateAndUndo(), E_NOTIMPL},
      {"OnPosRectChange", site->OnPosRectChange(&rect), S_OK},
      {"GetBorder", site->GetBorder(&rect), E_NOTIMPL},
      {"RequestBorderSpace", site->RequestBorderSpace(nullptr), E_NOTIMPL},
      {"SetBorderSpace", site->SetBorderSpace(nullptr), E_NOTIMPL},
      {"SetActiveObject", site->SetActiveObject(nullptr, nullptr), E_NOTIMPL},
      {"InsertMenus", site->InsertMenus(nullptr, nullptr), E_NOTIMPL},
      {"SetMenu", site->SetMenu(nullptr, nullptr, nullptr), E_NOTIMPL},
      {"RemoveMenus", site->RemoveMenus(nullptr), E_NOTIMPL},
      {"SetStatusText", site->SetStatusText(L"x"), S_OK},
      {"EnableModeless", site->EnableModeless(TRUE), E_NOTIMPL},
      {"TranslateAccelerator", site->TranslateAccelerator(nullptr, 0), S_OK},
      {"GetTypeInfoCount", site->GetTypeInfoCount(nullptr), E_NOTIMPL},
      {"GetTypeInfo", site->GetTypeInfo(0, 0, nullptr), E_NOTIMPL},
  };
  for (const auto& answer : answers) EXPECT_EQ(answer.result, answer.expected) << answer.method;
  EXPECT_EQ(container, nullptr);
  EXPECT_EQ(moniker, nullptr);

  wchar_t name[] = L"anything";
  LPOLESTR names[] = {name};
  // Any value other than DISPID_UNKNOWN would do; it shows that the id is overwritten even though
  // the lookup fails.
  DISPID id = 7;
  EXPECT_EQ(site->GetIDsOfNames(IID_NULL, names, 1, 0, &id), DISP_E_UNKNOWNNAME);
  EXPECT_EQ(id, DISPID_UNKNOWN);
  // An event the site does not handle, sent with null parameters: the answer has to come without
  // reading any argument.
  EXPECT_EQ(site->Invoke(DISPID_DOCUMENTCOMPLETE, IID_NULL, 0, DISPATCH_METHOD, nullptr, nullptr,
                         nullptr, nullptr),
            DISP_E_MEMBERNOTFOUND);
  // None of the calls above may leave a reference behind, or the Release that follows would not be
  // the last one.
  EXPECT_EQ(CountOf(site), 1u);
  site->Release();
}

// Supplies a top-level window that is never shown, with an edit control in it as the placeholder.
// Because the parent stays hidden, tests must look at the placeholder's own style bit to learn
// whether it was hidden.
class HostWindowTest : public testing::Test {
 protected:
  void SetUp() override {
    parent_ = CreateWindowExA(0, "STATIC", "view test", WS_OVERLAPPEDWINDOW, 0, 0, 400, 300,
                              nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(parent_, nullptr);
    placeholder_ = CreateWindowExA(0, "EDIT", "before", WS_CHILD | WS_VISIBLE | ES_MULTILINE,
                                   10, 20, 300, 200, parent_, nullptr, GetModuleHandleA(nullptr),
                                   nullptr);
    ASSERT_NE(placeholder_, nullptr);
  }
  // Destroying the parent also destroys its children, the placeholder among them.
  void TearDown() override { DestroyWindow(parent_); }

  // Reads at most 511 characters plus the terminator, far more than the texts used in these tests.
  std::string PlaceholderText() const {
    char text[512] = {};
    GetWindowTextA(placeholder_, text, sizeof text);
    return text;
  }

  HWND parent_ = nullptr;
  HWND placeholder_ = nullptr;
};

TEST_F(HostWindowTest, WindowContextDescribesTheHostWindow) {
  BrowserSite* site = BrowserSite::Create(placeholder_);
  ASSERT_NE(site, nullptr);
  IOleInPlaceFrame* frame = nullptr;
  // A non-null dummy again, so that the null check below proves the site cleared the document
  // pointer.
  IOleInPlaceUIWindow* document = reinterpret_cast<IOleInPlaceUIWindow*>(site);
  RECT position = {}, clip = {};
  OLEINPLACEFRAMEINFO info = {};
  ASSERT_EQ(site->GetWindowContext(&frame, &document, &position, &clip, &info), S_OK);
  EXPECT_EQ(frame, static_cast<IOleInPlaceFrame*>(site));
  EXPECT_EQ(CountOf(site), 2u);  // the frame came AddRef'd
  // Gives back the reference that came with the frame; without this the final Release would return
  // 1 instead of 0.
  frame->Release();
  EXPECT_EQ(document, nullptr);
  RECT client = {};
  GetClientRect(placeholder_, &client);
  EXPECT_EQ(position.right, client.right);
  EXPECT_EQ(position.bottom, client.bottom);
  EXPECT_EQ(position.left, 0);
  // No part of the host window is clipped away: both rectangles cover the whole client area.
  EXPECT_TRUE(EqualRect(&position, &clip));
  EXPECT_EQ(info.cb, sizeof(OLEINPLACEFRAMEINFO));
  EXPECT_EQ(info.hwndFrame, placeholder_);
  EXPECT_EQ(info.haccel, nullptr);

  HWND window = nullptr;
  EXPECT_EQ(site->GetWindow(&window), S_OK);
  EXPECT_EQ(window, placeholder_);
  // With the window handle cleared, GetWindow must report S_FALSE rather than S_OK with a null
  // handle.
  site->hostWindow = nullptr;
  EXPECT_EQ(site->GetWindow(&window), S_FALSE);
  EXPECT_EQ(site->Release(), 0u);
}

// Kept at namespace level because the site calls a plain function pointer, which cannot carry a
// test's local state. It is cleared before every event so that each count belongs to one event.
std::vector<std::wstring> openedLinks;
void RecordLink(const wchar_t* url) { openedLinks.push_back(url); }

TEST(BrowserSite, NavigationNeverLeavesThePage) {
  BrowserSite* site = BrowserSite::Create(nullptr);
  ASSERT_NE(site, nullptr);
  // Replaces the real opener, so web addresses are recorded instead of being opened in a browser.
  site->openLink = RecordLink;
  const struct {
    const wchar_t* url;
    bool cancelled;
    bool opened;
  } cases[] = {
      {L"about:blank", false, false},
      {L"http://example.invalid/", true, true},
      {L"file:///c:/setup.exe", true, false},
      {L"javascript:alert(1)", true, false},
  };
  for (const auto& c : cases) {
    openedLinks.clear();
    BSTR url = SysAllocString(c.url);
    // BeforeNavigate2 passes its address as a variant by reference that holds the string, while
    // NewWindow3 passes the string directly. Both borrow the same BSTR, which is freed once at the
    // end of the round; clearing the variants as well would free it twice.
    VARIANT address;
    VariantInit(&address);
    address.vt = VT_BSTR;
    address.bstrVal = url;
    VARIANT_BOOL cancel = VARIANT_FALSE;
    // Dispatch arguments are stored last first. BeforeNavigate2 has seven, with the address second
    // and the cancel flag last, so they land at index 5 and index 0.
    VARIANT args[7];
    for (VARIANT& arg : args) VariantInit(&arg);
    args[5].vt = VT_BYREF | VT_VARIANT;
    args[5].pvarVal = &address;
    args[0].vt = VT_BYREF | VT_BOOL;
    args[0].pboolVal = &cancel;
    DISPPARAMS params = {args, nullptr, 7, 0};
    EXPECT_EQ(site->Invoke(DISPID_BEFORENAVIGATE2, IID_NULL, 0, DISPATCH_METHOD, &params, nullptr,
                           nullptr, nullptr),
              S_OK);
    EXPECT_EQ(cancel == VARIANT_TRUE, c.cancelled) << c.url;
    EXPECT_EQ(openedLinks.size(), c.opened ? 1u : 0u) << c.url;
    // The size check above does not stop the test when it fails, so the list is tested again
    // before its first element is read.
    if (c.opened && !openedLinks.empty()) {
      EXPECT_EQ(openedLinks[0], c.url);
    }

    // A new window is refused for every address; a web address goes to the user's browser.
    openedLinks.clear();
    // The navigation event may have left this at VARIANT_TRUE, which would make the next check
    // pass without the site doing anything.
    cancel = VARIANT_FALSE;
    // NewWindow3 has five arguments, also stored last first: the cancel flag is second, at index
    // 3, and the address is last, at index 0.
    VARIANT windowArgs[5];
    for (VARIANT& arg : windowArgs) VariantInit(&arg);
    windowArgs[3].vt = VT_BYREF | VT_BOOL;
    windowArgs[3].pboolVal = &cancel;
    windowArgs[0].vt = VT_BSTR;
    windowArgs[0].bstrVal = url;
    DISPPARAMS windowParams = {windowArgs, nullptr, 5, 0};
    EXPECT_EQ(site->Invoke(DISPID_NEWWINDOW3, IID_NULL, 0, DISPATCH_METHOD, &windowParams,
                           nullptr, nullptr, nullptr),
              S_OK);
    // Even about:blank is cancelled as a new window, although it may be navigated to in place; it
    // is simply not passed to the opener.
    EXPECT_EQ(cancel, VARIANT_TRUE) << c.url;
    EXPECT_EQ(openedLinks.size(), c.opened ? 1u : 0u) << c.url;
    SysFreeString(url);
  }
  // Malformed events are refused without touching anything.
  DISPPARAMS empty = {nullptr, nullptr, 0, 0};
  // The two events refuse an empty argument list with different codes: a wrong count for the
  // navigation, a type mismatch for the new window.
  EXPECT_EQ(site->Invoke(DISPID_BEFORENAVIGATE2, IID_NULL, 0, DISPATCH_METHOD, &empty, nullptr,
                         nullptr, nullptr),
            DISP_E_BADPARAMCOUNT);
  EXPECT_EQ(site->Invoke(DISPID_NEWWINDOW2, IID_NULL, 0, DISPATCH_METHOD, &empty, nullptr,
                         nullptr, nullptr),
            DISP_E_TYPEMISMATCH);

  VARIANT control;
  VariantInit(&control);
  // The control asks its host for this ambient property to learn what a page may do, so the answer
  // is the second barrier beside the navigation events.
  ASSERT_EQ(site->Invoke(DISPID_AMBIENT_DLCONTROL, IID_NULL, 0, DISPATCH_PROPERTYGET, nullptr,
                         &control, nullptr, nullptr),
            S_OK);
  EXPECT_EQ(control.vt, VT_I4);
  const LONG required[] = {DLCTL_NO_SCRIPTS, DLCTL_NO_RUNACTIVEXCTLS, DLCTL_NO_DLACTIVEXCTLS,
                          DLCTL_NO_JAVA, DLCTL_NO_FRAMEDOWNLOAD,
                          static_cast<LONG>(DLCTL_FORCEOFFLINE)};
  for (LONG flag : required) {
    // Tests one flag at a time, so further flags may be set without failing the test.
    EXPECT_EQ(control.lVal & flag, flag) << std::hex << flag;
  }
  EXPECT_EQ(control.lVal & DLCTL_DLIMAGES, 0);
  site->Release();
}

HRESULT NoBrowser(IUnknown** control) {
  *control = nullptr;
  return REGDB_E_CLASSNOTREG;
}

// The factory is a plain function pointer without a context argument, so the test leaves the
// control to hand out here and must set it before PlainControl runs.
CountedControl* plainControl = nullptr;
HRESULT PlainControl(IUnknown** control) {
  // The reference is for the receiver, who is expected to release it; the test's own reference
  // stays as it was.
  plainControl->AddRef();
  *control = plainControl;
  return S_OK;
}

// Installs a factory for the length of a scope. SetBrowserFactory returns the one it replaces, and
// the destructor puts that back even when a failed assertion leaves the test early. Nested scopes
// unwind in reverse order.
class BrowserFactoryScope {
 public:
  explicit BrowserFactoryScope(BrowserFactory factory) : previous_(SetBrowserFactory(factory)) {}
  ~BrowserFactoryScope() { SetBrowserFactory(previous_); }

 private:
  BrowserFactory previous_;
};

// HTML rules would collapse both the double blank and the empty line, so this text reveals any
// detour through HTML.
const char kPlainIntro[] = "a  b\r\n\r\nc";
// A plain text is shown as written.
const char kPlainIntroShown[] = "a  b\r\n\r\nc";

TEST_F(HostWindowTest, FallsBackToThePlaceholderWhenTheControlFails) {
  CountedControl control;
  plainControl = &control;
  const struct {
    const char* name;
    BrowserFactory factory;
  } failures[] = {
      {"no control", NoBrowser},
      {"control without a browser interface", PlainControl},
      {"the system's control", nullptr},
  };
  // Under test, a control that never makes its document is given up at once.
  const DWORD waitLimit = SetDocumentWaitLimit(0);
  for (const auto& failure : failures) {
    // Resets the text, so that a round cannot pass on what the previous one left in the
    // placeholder.
    SetWindowTextA(placeholder_, "before");
    BrowserFactoryScope scope(failure.factory);
    TextView view;
    ShowText(&view, placeholder_, GetModuleHandleA(nullptr), kPlainIntro);
    EXPECT_FALSE(view.loaded) << failure.name;
    EXPECT_EQ(view.hostWindow, nullptr) << failure.name;
    EXPECT_EQ(view.site, nullptr) << failure.name;
    EXPECT_EQ(view.browser, nullptr) << failure.name;
    // Checks the style bit, since IsWindowVisible would also report false for the hidden parent.
    EXPECT_NE(GetWindowLongA(placeholder_, GWL_STYLE) & WS_VISIBLE, 0) << failure.name;
    EXPECT_EQ(PlaceholderText(), kPlainIntroShown) << failure.name;
    // No host window may remain under the parent after a failed attempt.
    EXPECT_EQ(FindWindowExA(parent_, nullptr, kHtmlHostClassName, nullptr), nullptr);
  }
  SetDocumentWaitLimit(waitLimit);
  // The control that was handed out was released with its site.
  EXPECT_EQ(control.references, 1);

  // An HTML text shows its plain rendering, and a second text replaces the first.
  BrowserFactoryScope scope(NoBrowser);
  TextView view;
  ShowText(&view, placeholder_, GetModuleHandleA(nullptr), "<p>License</p><ul><li>one</li></ul>");
  // The paragraph end gives the blank line and the list item its dash, which shows that the
  // fallback renders markup rather than displaying it.
  EXPECT_EQ(PlaceholderText(), "License\r\n\r\n- one");
  ShowText(&view, placeholder_, GetModuleHandleA(nullptr), "second");
  EXPECT_EQ(PlaceholderText(), "second");
  // Also has to work on a view that fell back and therefore has no host window.
  DestroyHost(&view);
  EXPECT_EQ(view.hostWindow, nullptr);
}

// The system's control, counted: each view that tries the browser makes one.
int systemControlsMade = 0;
// Null until the test stores the replaced factory in it, so CountedSystemControl must not be
// installed before that.
BrowserFactory systemFactory = nullptr;
// Counts before forwarding, so an attempt that fails is counted too.
HRESULT CountedSystemControl(IUnknown** control) {
  ++systemControlsMade;
  return systemFactory(control);
}

// A control that lets the wait for its document run out (the system's one under wine without its
// HTML engine) is not tried again: the next view shows the plain rendering at once.
TEST_F(HostWindowTest, WaitsForTheDocumentOncePerProcess) {
  systemFactory = SetBrowserFactory(nullptr);
  BrowserFactoryScope scope(CountedSystemControl);
  systemControlsMade = 0;
  // The member initialiser sets the limit and keeps the old one; the destructor restores it on
  // every way out, including the skip below.
  struct WaitLimitScope {
    DWORD previous = SetDocumentWaitLimit(200);
    ~WaitLimitScope() { SetDocumentWaitLimit(previous); }
  } limit;
  TextView first;
  ShowText(&first, placeholder_, GetModuleHandleA(nullptr), kPlainIntro);
  if (first.loaded) GTEST_SKIP() << "the system's control makes documents here";
  EXPECT_EQ(systemControlsMade, 1);
  SetWindowTextA(placeholder_, "before");
  TextView second;
  ShowText(&second, placeholder_, GetModuleHandleA(nullptr), "second");
  // Still 1: the second view reached its plain text without calling the factory.
  EXPECT_EQ(systemControlsMade, 1);
  EXPECT_FALSE(second.loaded);
  EXPECT_EQ(second.hostWindow, nullptr);
  EXPECT_EQ(PlaceholderText(), "second");

  // Another control is given its own chance.
  BrowserFactoryScope again(CountedSystemControl);
  TextView third;
  ShowText(&third, placeholder_, GetModuleHandleA(nullptr), "third");
  // The same function was installed again, so it is the call to SetBrowserFactory, not a different
  // control, that earns the third view its attempt.
  EXPECT_EQ(systemControlsMade, 2);
}

// OLE needs a single-threaded apartment, and a thread's model cannot be changed once chosen. A
// separate thread is used so that the model of the test's main thread does not matter.
TEST_F(HostWindowTest, FallsBackWhenOleRefusesToStart) {
  // A thread set up for the multithreaded model cannot start OLE; the view must neither try the
  // browser nor end an OLE it never started.
  std::string shown;
  // Starts as true, so the false expected at the end must have been copied from the view.
  bool oleStarted = true;
  std::thread worker([&] {
    // A failed assertion leaves only the lambda; the checks after the join then fail on the
    // initial values.
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
    // A window can be destroyed only by the thread that created it, so the worker makes and
    // destroys its own pair instead of using the fixture's.
    HWND parent = CreateWindowExA(0, "STATIC", "", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr,
                                  nullptr, GetModuleHandleA(nullptr), nullptr);
    HWND placeholder = CreateWindowExA(0, "EDIT", "", WS_CHILD | ES_MULTILINE, 0, 0, 100, 50,
                                       parent, nullptr, GetModuleHandleA(nullptr), nullptr);
    {
      // The inner block ends the view's life before its windows and COM are taken down.
      TextView view;
      ShowText(&view, placeholder, GetModuleHandleA(nullptr), kPlainIntro);
      oleStarted = view.oleStarted;
      char text[64] = {};
      GetWindowTextA(placeholder, text, sizeof text);
      shown = text;
    }
    DestroyWindow(parent);
    CoUninitialize();
  });
  // The worker writes both locals, so they may be read only after the join.
  worker.join();
  EXPECT_FALSE(oleStarted);
  EXPECT_EQ(shown, kPlainIntroShown);
}

}  // namespace

#endif  // _WIN32
