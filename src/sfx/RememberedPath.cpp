/*
 * Works by whole characters, so a cut never splits a multi-byte one, and a trail byte that equals
 * a backslash is kept as it is.
 */
#include "sfx/RememberedPath.h"

#include "platform/Strings.h"

void RememberedPathValueName(const char* scriptPath, char* name, size_t size) {
  if (size == 0) return;
  size_t used = 0;
  for (const char* p = scriptPath; *p != 0;) {
    const char* next = NextChar(p);
    size_t length = static_cast<size_t>(next - p);
    if (used + length + 1 > size) break;
    bool replaced = *p == ':' || *p == '\\' || *p == '/';
    for (const char* q = p; q < next; ++q) name[used++] = replaced ? '%' : *q;
    p = next;
  }
  name[used] = 0;
}
