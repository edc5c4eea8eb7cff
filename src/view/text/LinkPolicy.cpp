#include "view/text/LinkPolicy.h"

namespace {

template <size_t N>
bool StartsWithNoCase(const wchar16* url, size_t length, const char (&prefix)[N]) {
  if (length < N - 1) return false;
  for (size_t i = 0; i + 1 < N; ++i) {
    wchar16 c = url[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<wchar16>(c - 'A' + 'a');
    if (c != static_cast<wchar16>(prefix[i])) return false;
  }
  return true;
}

}  // namespace

LinkAction DecideNavigation(const wchar16* url, size_t maxUnits) {
  if (url == nullptr) return LinkAction::Refuse;
  size_t length = 0;
  while (length < maxUnits && url[length] != 0) ++length;

  if (StartsWithNoCase(url, length, "about:blank") &&
      (length == 11 || url[11] == '#')) {
    return LinkAction::Stay;
  }
  // The address goes to the shell as one argument: blanks, quotes and control characters could
  // split it into more, so such addresses are refused rather than repaired.
  for (size_t i = 0; i < length; ++i) {
    if (url[i] <= ' ' || url[i] == '"' || url[i] == 0x7F) return LinkAction::Refuse;
  }
  if ((StartsWithNoCase(url, length, "http://") && length > 7) ||
      (StartsWithNoCase(url, length, "https://") && length > 8) ||
      (StartsWithNoCase(url, length, "mailto:") && length > 7)) {
    return LinkAction::OpenOutside;
  }
  return LinkAction::Refuse;
}
