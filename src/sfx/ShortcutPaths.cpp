/*
 * Splits a shortcut's source into program and arguments, and builds the path of the link file.
 * Both fill caller buffers of a given size but treat overflow differently: the split cuts what is
 * too long, while the link path is refused when a piece does not fit. The existence test comes in
 * as a function, so the split does not query the file system itself.
 */
#include "sfx/ShortcutPaths.h"

#include "platform/Paths.h"
#include "platform/Strings.h"

namespace {

// The size must be at least 1: with 0 the subtraction would wrap and the limit would vanish.
void CopyCut(char* dst, size_t size, const char* src, size_t length) {
  if (length > size - 1) length = size - 1;
  MemCopy(dst, src, length);
  dst[length] = 0;
}

bool AppendFits(char* dst, size_t size, const char* piece) {
  size_t used = StrLen(dst);
  size_t length = StrLen(piece);
  // The 1 is the terminator; on failure the text in dst is left as it was.
  if (used + length + 1 > size) return false;
  MemCopy(dst + used, piece, length + 1);
  return true;
}

}  // namespace

void SplitShortcutSource(const char* source, NameExists exists, char* target, char* arguments,
                         size_t size) {
  arguments[0] = 0;
  if (source[0] == '"') {
    const char* start = source + 1;
    const char* closing = start[0] != 0 ? FindCharMb(NextChar(start), '"') : nullptr;
    if (closing == nullptr) {
      CopyCut(target, size, start, StrLen(start));
      return;
    }
    CopyCut(target, size, start, static_cast<size_t>(closing - start));
    // Blanks after the closing quote stay: "a b.exe" /s written with its quotes gives the
    // arguments a leading blank before /s.
    CopyCut(arguments, size, closing + 1, StrLen(closing + 1));
    return;
  }
  size_t length = StrLen(source);
  CopyCut(target, size, source, length);
  if (exists(target)) return;

  char prefix[kNameSize];
  const char* split = nullptr;
  // The scan goes on after a hit, so the last existing prefix wins. For C:\My App\run.exe /s with
  // only run.exe existing, the blank after My fails, the one after run.exe matches, and the
  // arguments become /s. A slash that splits is itself kept in the arguments.
  const char* p = source;
  while (*p != 0) {
    const char* next = NextChar(p);
    if (*p == ' ' || *p == '/') {
      size_t prefixLength = static_cast<size_t>(p - source);
      if (prefixLength < sizeof prefix) {
        CopyCut(prefix, sizeof prefix, source, prefixLength);
        if (exists(prefix)) {
          split = p;
          const char* rest = p;
          if (*p == ' ') {
            while (*rest == ' ') ++rest;
            // The scan resumes behind the first character of the arguments.
            next = *rest != 0 ? NextChar(rest) : rest;
          }
          CopyCut(arguments, size, rest, StrLen(rest));
        }
      }
    }
    p = next;
  }
  // Until here the target holds the whole source, which is what remains, without arguments, when
  // no prefix exists.
  if (split != nullptr) CopyCut(target, size, source, static_cast<size_t>(split - source));
}

bool MakeLinkPath(const char* specialFolder, const char* folder, const char* name,
                  const char* source, char* linkPath, size_t size) {
  if (size == 0) return false;
  linkPath[0] = 0;
  if (!AppendFits(linkPath, size, specialFolder)) return false;
  AppendSeparator(linkPath);

  // A link belongs under its special folder; a script's folder never moves it elsewhere.
  char inside[kNameSize];
  CopyCut(inside, sizeof inside, folder, StrLen(folder));
  char* kept = SafeRelativePath(inside, nullptr);
  if (kept[0] != 0) {
    if (!AppendFits(linkPath, size, kept)) return false;
    if (!IsSeparator(static_cast<unsigned char>(*LastChar(linkPath))) &&
        !AppendFits(linkPath, size, "\\")) {
      return false;
    }
  }

  // Quotes of a quoted source are not part of any file name.
  char linkName[kNameSize];
  const char* named = NamePart(name[0] != 0 ? name : source);
  size_t used = 0;
  for (const char* p = named; *p != 0 && used + 1 < sizeof linkName; ++p) {
    if (*p != '"') linkName[used++] = *p;
  }
  linkName[used] = 0;
  // Checked like a stored name: no stream after a colon, no wildcard, no control character.
  if (!IsAcceptableName(linkName) || StrEqual(linkName, ".") == 0 ||
      StrEqual(linkName, "..") == 0) {
    return false;
  }
  if (!AppendFits(linkPath, size, linkName)) return false;
  // Tool becomes Tool.lnk, while Tool.lnk stays as it is.
  if (!HasExtension(linkPath, "lnk") && !AppendFits(linkPath, size, ".lnk")) return false;
  return true;
}
