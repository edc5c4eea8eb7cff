// Taking paths apart and keeping stored names inside the destination. Scans described as
// "character by character" step with NextChar so that a trail byte is never taken for a
// separator; SafeRelativePath deliberately works on bytes, the stricter reading.
#include "platform/Paths.h"

#include "platform/OsBackend.h"
#include "platform/Strings.h"

namespace {

// The colon is missing because its position decides: a drive's colon may stay.
const char kForbidden[] = "?*<>|\"";
const char kWildcards[] = "?*";

template <typename Char>
bool IsSep(Char c) {
  return c == '\\' || c == '/';
}

// The shared body of SafeRelativePath and SafeRelativePathW: both widths follow the same rule.
template <typename Char>
Char* SafeStart(Char* path) {
  // The last enclosed parent reference wins. Stepping by one lets neighbours share a separator: in
  // "x/../../y" s moves to the second "..", then to "y". The tests run left to right, so p[3] is
  // read only after two dots and never lies beyond the terminator.
  Char* s = path;
  for (Char* p = path; *p != 0; ++p) {
    if (IsSep(p[0]) && p[1] == '.' && p[2] == '.' && IsSep(p[3])) s = p + 4;
  }
  // Dropping one prefix can bare another, so passes repeat until one drops nothing: "C:\D:\x"
  // becomes "D:\x", then "x".
  for (;;) {
    Char* p = s;
    if (p[0] != 0 && p[1] == ':') p += 2;
    if (p[0] == '\\' && p[1] == '\\') {
      Char* server = p + 2;
      while (*server != 0 && *server != '\\') ++server;
      // Server and share go only when a backslash ends the share: "\\srv\pub\f" leaves "f". In
      // "\\srv\f" none does, so only the leading separators fall below and "srv\f" stays.
      if (*server == '\\') {
        Char* share = server + 1;
        while (*share != 0 && *share != '\\') ++share;
        if (*share == '\\') p = share + 1;
      }
    }
    Char* candidate = p;
    // Dots go only when a separator follows, so "..\a" becomes "a" while ".profile" keeps its dot.
    for (Char* t = p; *t == '.' || IsSep(*t); ++t)
      if (IsSep(*t)) candidate = t + 1;
    if (candidate == s) break;
    s = candidate;
  }
  // A bare ".." has no separator and outlasts the loop; it becomes the empty string.
  if (s[0] == '.' && s[1] == '.' && s[2] == 0) s += 2;
  return s;
}

template <typename Char>
void CopyBounded(Char* dst, const Char* src) {
  // The detour through temp lets dst overlap src. Longer text is cut to kNameSize - 1 units and a
  // terminator.
  Char temp[kNameSize];
  size_t n = 0;
  while (n < kNameSize - 1 && src[n] != 0) {
    temp[n] = src[n];
    ++n;
  }
  temp[n] = 0;
  for (size_t i = 0; i <= n; ++i) dst[i] = temp[i];
}

}  // namespace

char* NamePart(const char* path) {
  const char* after = nullptr;
  for (const char* p = path; *p != 0; p = NextChar(p))
    if (IsSeparator(static_cast<unsigned char>(*p))) after = p + 1;
  if (after != nullptr) return const_cast<char*>(after);
  // Without a separator a drive colon ends the prefix: "C:f" gives "f". After a lead byte, path[1]
  // is half of a character and no colon.
  if (path[0] != 0 && !IsLeadByte(static_cast<unsigned char>(path[0])) && path[1] == ':')
    return const_cast<char*>(path + 2);
  return const_cast<char*>(path);
}

wchar16* NamePartW(const wchar16* path) {
  size_t length = StrLenW(path);
  for (size_t i = length; i > 0; --i)
    if (IsSeparator(path[i - 1])) return const_cast<wchar16*>(path + i);
  if (length >= 2 && path[1] == ':') return const_cast<wchar16*>(path + 2);
  return const_cast<wchar16*>(path);
}

char* LastChar(const char* s) {
  const char* last = s;
  // Walks from the start, since a byte seen from behind may be a trail byte. An empty string
  // yields its terminator.
  for (const char* p = s; *p != 0; p = NextChar(p)) last = p;
  return const_cast<char*>(last);
}

void CopyDirPart(const char* path, char* dst) {
  // The closing separator belongs to the part: "a\b" gives "a\".
  size_t length = static_cast<size_t>(NamePart(path) - path);
  MemMove(dst, path, length);
  dst[length] = 0;
}

void StripName(char* path) {
  size_t offset = static_cast<size_t>(NamePart(path) - path);
  // The separator goes too unless it is the root's: "d\f" becomes "d", but "C:\f" (offset 3) keeps
  // "C:\" and "\f" (offset 1) keeps "\".
  if (offset >= 2 && (path[1] != ':' || offset >= 4))
    path[offset - 1] = 0;
  else
    path[offset] = 0;
}

void AppendSeparator(char* path) {
  size_t length = StrLen(path);
  // Needs a buffer of kNameSize bytes; a path with no room left stays unchanged.
  if ((length == 0 || path[length - 1] != '\\') && length + 1 < kNameSize) {
    path[length] = '\\';
    path[length + 1] = 0;
  }
}

// Starting at the name part ignores dots in directories: "a.b\c" has no extension.
char* Extension(const char* path) { return FindLastCharMb(NamePart(path), '.'); }

bool HasExtension(const char* path, const char* ext) {
  const char* dot = Extension(path);
  return dot != nullptr && CompareNoCase(dot + 1, ext) == 0;
}

bool HasWildcards(const char* name8, const wchar16* name16) {
  // A non-empty wide name decides alone; name8 is then not consulted.
  if (name16 != nullptr && name16[0] != 0) {
    static const wchar16 wideWildcards[] = {'*', '?', 0};
    return StrFindAnyW(name16, wideWildcards) != nullptr;
  }
  if (name8 != nullptr) return StrFindAny(name8, "*?") != nullptr;
  return false;
}

char* SafeRelativePath(char* path, char* dst) {
  char* s = SafeStart(path);
  // If dst is path itself, the copy moves the text to the front, so use dst then, not the returned
  // pointer.
  if (dst != nullptr) CopyBounded(dst, s);
  return s;
}

wchar16* SafeRelativePathW(wchar16* path, wchar16* dst) {
  wchar16* s = SafeStart(path);
  if (dst != nullptr) CopyBounded(dst, s);
  return s;
}

bool IsAcceptableName(const char* name) {
  for (const char* p = name; *p != 0; p = NextChar(p)) {
    // Offsets 0 and 1 may hold a colon, which admits "C:".
    if (*p == ':' && p - name >= 2) return false;
    if (static_cast<unsigned char>(*p) < 32) return false;
  }
  return name[0] != 0 && StrFindAny(name, kForbidden) == nullptr;
}

void ReplaceBadChars(char* name, bool extended) {
  for (char* p = name; *p != 0; p = NextChar(p)) {
    unsigned char c = static_cast<unsigned char>(*p);
    bool bad = StrFind(extended ? kForbidden : kWildcards, c) != nullptr;
    if (extended && c < 32) bad = true;
    if (c == ':' && p - name >= 2) bad = true;
    if (bad) *p = '_';
  }
}

void ShownPath(const char* path, char* out, size_t capacity) {
  if (capacity == 0) return;
  StrCopyN(out, path, capacity - 1);
  // StrCopyN adds no terminator when it stops at its limit.
  out[capacity - 1] = 0;
  const char separator = os::PathSeparator();
  for (char* p = out; *p != 0; p = NextChar(p))
    if (IsSeparator(static_cast<unsigned char>(*p))) *p = separator;
}

char* ForwardToBackSlashes(char* src, char* dst, size_t capacity) {
  char* out = src;
  if (dst != nullptr && dst != src) {
    // Text that does not fit, terminator included, yields an empty dst, not a cut path.
    if (StrLen(src) >= capacity) {
      if (capacity > 0) dst[0] = 0;
      return dst;
    }
    StrCopy(dst, src);
    out = dst;
  }
  for (char* p = src; *p != 0; p = NextChar(p))
    if (*p == '/') out[p - src] = '\\';
  return dst != nullptr ? dst : src;
}

bool StartsWithDrive(const char* path) {
  if (path[0] == 0) return false;
  unsigned char letter = UpperOem(static_cast<unsigned char>(path[0]));
  return letter >= 'A' && letter <= 'Z' && path[1] == ':';
}

void RootOf(const char* src, char* dst) {
  dst[0] = 0;
  if (StartsWithDrive(src)) {
    // Four bytes hold exactly "C:\" and the terminator.
    Format(dst, 4, "%c:\\", src[0]);
    return;
  }
  if (src[0] != '\\' || src[1] != '\\') return;
  const char* server = FindCharMb(src + 2, '\\');
  if (server == nullptr) return;
  const char* share = FindCharMb(server + 1, '\\');
  // The separator after the share is included: "\\srv\pub\d" gives "\\srv\pub\". Without one the
  // whole of src is the root.
  size_t length = share != nullptr ? static_cast<size_t>(share + 1 - src) : StrLen(src);
  if (length > kNameSize - 1) length = kNameSize - 1;
  MemMove(dst, src, length);
  dst[length] = 0;
}

uint32_t SplitVersionSuffix(char* name8, wchar16* name16, bool cut) {
  uint32_t version = 0;
  char* mark = FindLastCharMb(name8, ';');
  if (mark != nullptr) {
    version = ReadDecimal(mark + 1);
    if (cut) *mark = 0;
  }
  if (name16 != nullptr) {
    wchar16* wideMark = StrFindLastW(name16, ';');
    if (wideMark != nullptr) {
      // The wide suffix counts only when the narrow one gave 0, yet both names are cut.
      if (version == 0) version = ReadDecimalW(wideMark + 1);
      if (cut) *wideMark = 0;
    }
  }
  return version;
}

void FullPathOf(const char* src, char* dst) {
  // The local buffer lets src and dst be the same.
  char full[kNameSize];
  if (os::FullPath(src, full, sizeof full))
    StrCopy(dst, full);
  else if (dst != src)
    StrCopy(dst, src);
}
