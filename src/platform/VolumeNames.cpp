// Deriving the name of the next volume of a multi-volume archive.
#include "platform/Paths.h"
#include "platform/Strings.h"

char* VolumeNumberEnd(char* name) {
  size_t length = StrLen(name);
  char* p = name + (length > 0 ? length - 1 : 0);
  while (p > name && !IsDigit(static_cast<unsigned char>(*p))) --p;
  char* q = p;
  while (q > name && IsDigit(static_cast<unsigned char>(*q))) --q;
  for (;;) {
    if (*q == '.' || q == name) return p;
    if (IsDigit(static_cast<unsigned char>(*q))) break;
    --q;
  }
  // Another digit group lies between the nearest dot and the last one: the counter is that
  // earlier group when the name's first dot comes before it.
  char* firstDot = StrFind(NamePart(name), '.');
  return firstDot != nullptr && firstDot < q ? q : p;
}

void AdvanceVolumeName(char* name, bool oldStyle) {
  char* dot = Extension(name);
  if (dot == nullptr) {
    size_t length = StrLen(name);
    if (length + 4 >= kNameSize) return;
    StrAppend(name, ".zeb");
    dot = name + length;
  }
  if (dot[1] == 0 || CompareNoCase(dot + 1, "exe") == 0 || CompareNoCase(dot + 1, "sfx") == 0) {
    if (static_cast<size_t>(dot + 1 - name) + 3 >= kNameSize) return;
    StrCopy(dot + 1, "zeb");
  }
  if (!oldStyle) {
    char* p = VolumeNumberEnd(name);
    for (;;) {
      if (*p != '9') {
        ++*p;
        return;
      }
      *p = '0';
      if (p == name || !IsDigit(static_cast<unsigned char>(p[-1]))) {
        // One more digit: the rest of the name moves right.
        size_t tail = StrLen(p);
        if (static_cast<size_t>(p - name) + tail + 1 >= kNameSize) return;
        MemMove(p + 1, p, tail + 1);
        *p = '1';
        return;
      }
      --p;
    }
  }
  if (IsDigit(static_cast<unsigned char>(dot[2])) && IsDigit(static_cast<unsigned char>(dot[3]))) {
    char* c = dot + 3;
    for (;;) {
      if (*c != '9') {
        ++*c;
        return;
      }
      if (c - 1 == dot) {
        *c = 'A';
        return;
      }
      *c = '0';
      --c;
    }
  }
  StrCopy(dot + 2, "00");
}
