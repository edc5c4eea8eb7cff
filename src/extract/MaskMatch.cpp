// Which entries a run takes: the file masks in wild sub-path mode, and the wildcard matching.
#include "archive/BlockFormat.h"
#include "extract/ExtractionRun.h"
#include "platform/Paths.h"
#include "platform/Strings.h"

namespace {

// Entries reserved for the maker's own use are never extracted.
constexpr char kReservedPrefix[] = "__zeb_";
constexpr size_t kReservedPrefixLength = 6;

int UpperAscii(unsigned char c) { return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c; }

bool HasReservedName(const char* name) {
  return CompareNoCaseN(NamePart(name), kReservedPrefix, kReservedPrefixLength) == 0;
}

bool HasReservedWideName(const wchar16* name) {
  const wchar16* part = NamePartW(name);
  for (size_t i = 0; i < kReservedPrefixLength; ++i) {
    wchar16 c = part[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<wchar16>(c - 'A' + 'a');
    if (c != static_cast<wchar16>(kReservedPrefix[i])) return false;
  }
  return true;
}

bool HasWildcard(const char* s) { return StrFindAny(s, "*?") != nullptr; }

// One mask against one entry name, with the folder rules of wild sub-path mode.
bool MaskMatchesName(const char* mask, const char* name) {
  size_t maskLength = StrLen(mask);
  if (CompareNoCaseN(mask, name, maskLength) == 0 &&
      (IsSeparator(name[maskLength]) || name[maskLength] == 0)) {
    return true;
  }
  char maskPath[kNameSize];
  char namePath[kNameSize];
  CopyDirPart(mask, maskPath);
  CopyDirPart(name, namePath);
  if (CompareNoCase(mask, namePath) == 0) return true;
  if (HasWildcard(maskPath)) return WildcardMatch(mask, name);
  if (HasWildcard(mask)) {
    // A wild mask reaches into every folder below its own folder part, the root included:
    // "*" takes the whole archive.
    if (CompareNoCaseN(namePath, maskPath, StrLen(maskPath)) != 0) return false;
  } else if (CompareNoCase(maskPath, namePath) != 0) {
    return false;
  }
  return WildcardMatch(NamePart(mask), NamePart(name));
}

bool AnyMaskMatches(StringList& masks, const char* name) {
  const char* mask = nullptr;
  masks.Rewind();
  while (masks.Next(&mask)) {
    if (MaskMatchesName(mask, name)) return true;
  }
  return false;
}

}  // namespace

bool WildcardMatch(const char* mask, const char* name) {
  for (;;) {
    unsigned char m = static_cast<unsigned char>(*mask);
    unsigned char c = static_cast<unsigned char>(*name);
    if (m == 0) return c == 0;
    if (m == '?') {
      if (c == 0) return false;
      ++mask;
      ++name;
      continue;
    }
    if (m == '.' && c == 0) {
      ++mask;
      continue;
    }
    if (m == '*') {
      const char* rest = mask + 1;
      if (*rest == 0) return true;
      if (*rest == '.') {
        if (rest[1] == '*' && rest[2] == 0) return true;
        const char* dot = StrFind(name, '.');
        if (rest[1] == 0) return dot == nullptr || dot[1] == 0;
        if (dot != nullptr) {
          name = dot;
          if (StrFindAny(rest, "*?") == nullptr && StrFind(dot + 1, '.') == nullptr) {
            return CompareNoCase(rest + 1, dot + 1) == 0;
          }
        }
      }
      for (const char* p = name; *p != 0; ++p) {
        if (WildcardMatch(rest, p)) return true;
      }
      return false;
    }
    if (UpperAscii(m) != UpperAscii(c)) return false;
    ++mask;
    ++name;
  }
}

int MatchesMasks(ExtractOptions& options, const FileHeader& header, bool* exact) {
  *exact = false;
  if (StrLen(header.name) >= static_cast<size_t>(kNameSize) ||
      StrLenW(header.wideName) >= static_cast<size_t>(kNameSize)) {
    return 0;
  }
  // The reserved prefix is checked on both name forms: an entry must not slip through under a
  // harmless 8-bit name and land on disk under its wide one.
  if (HasReservedName(header.name)) return 0;
  if ((header.flags & kFileUnicodeName) != 0 && HasReservedWideName(header.wideName)) return 0;
  if (AnyMaskMatches(options.exclusionMasks, header.name)) return 0;
  if (options.inclusionMasks.Count() > 0 && !AnyMaskMatches(options.inclusionMasks, header.name)) {
    return 0;
  }
  const char* mask = nullptr;
  int number = 0;
  options.fileMasks.Rewind();
  while (options.fileMasks.Next(&mask)) {
    ++number;
    if (MaskMatchesName(mask, header.name)) {
      *exact = CompareNoCase(mask, header.name) == 0;
      return number;
    }
  }
  return 0;
}
