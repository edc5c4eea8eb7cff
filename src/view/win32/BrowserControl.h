// The browser control inside a view's host window: made, loaded, sized and released.
#pragma once

#include <windows.h>

#include "view/win32/TextView.h"

// Makes the control in `window` (while it is being created), switches it offline and loads the
// view's text into it; `view->loaded` tells whether that worked. Each failure leaves the control
// half made or absent; ReleaseBrowser undoes either.
void CreateBrowser(TextView* view, HWND window);

// Unloads the control and drops the site (on the host window's destruction).
void ReleaseBrowser(TextView* view, HWND window);

void ResizeBrowser(TextView* view, int width, int height);

// False once a control has kept a view waiting for its document to the end: the views that come
// after it use the plain rendering without trying again.
bool BrowserWorthTrying();
