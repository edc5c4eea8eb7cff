// Where a navigation inside the comment page may go.
#pragma once

#include "platform/Types.h"

enum class LinkAction {
  Stay,         // the page's own blank start or an anchor on it
  OpenOutside,  // a web or mail link: handed to the user's own browser
  Refuse,       // anything else: files, programs, scripts, other schemes
};

// Decides for `url` (at most `maxUnits` units, fewer when a zero unit comes first). The installer
// window never shows anything but its own page, so no navigation stays inside it except the blank
// page the text is loaded into.
LinkAction DecideNavigation(const wchar16* url, size_t maxUnits);
