// Conversions between the code pages, the lead-byte table and the comparisons and answers that
// depend on the operating system. The system-specific work is done by the backend (os::).
#include "platform/OsBackend.h"
#include "platform/Strings.h"

namespace {

// Bytes of the character each byte value starts (1 for anything but a lead byte), and whether the
// code page has characters longer than one byte at all.
struct LeadByteTable {
  uint8_t length[256];
  bool multiByte;
  // UTF-8-like code pages: trail bytes are always 0x80..0xBF, so a stray lead byte never hides
  // the byte after it.
  bool strictTrail;
};

LeadByteTable leadBytes;

// Filled during static initialisation so that scans work before the main routine rebuilds it.
struct LeadByteTableInit {
  LeadByteTableInit() { BuildLeadByteTable(); }
} leadByteTableInit;

char oemShared[kNameSize];

}  // namespace

void BuildLeadByteTable() {
  uint32_t maxSize = os::AnsiMaxCharSize();
  leadBytes.multiByte = maxSize > 1;
  leadBytes.strictTrail = maxSize > 2;
  for (int c = 0; c < 256; ++c) {
    uint32_t length = os::AnsiCharLength(static_cast<unsigned char>(c));
    leadBytes.length[c] = static_cast<uint8_t>(length < 1 ? 1 : (length > 4 ? 4 : length));
  }
}

bool IsLeadByte(unsigned char c) { return leadBytes.multiByte && leadBytes.length[c] > 1; }

char* NextChar(const char* p) {
  const unsigned char* u = reinterpret_cast<const unsigned char*>(p);
  if (!leadBytes.multiByte || u[0] == 0) return const_cast<char*>(p + 1);
  uint32_t length = leadBytes.length[u[0]];
  uint32_t step = 1;
  // Never step over the terminator, whatever the lead byte promised.
  while (step < length && u[step] != 0) {
    if (leadBytes.strictTrail && (u[step] & 0xC0) != 0x80) break;
    ++step;
  }
  return const_cast<char*>(p + step);
}

char* FindCharMb(const char* s, int c) {
  char wanted = static_cast<char>(c);
  if (wanted == 0) return nullptr;
  for (; *s != 0; s = NextChar(s))
    if (*s == wanted) return const_cast<char*>(s);
  return nullptr;
}

char* FindLastCharMb(const char* s, int c) {
  char wanted = static_cast<char>(c);
  if (wanted == 0) return nullptr;
  const char* found = nullptr;
  for (; *s != 0; s = NextChar(s))
    if (*s == wanted) found = s;
  return const_cast<char*>(found);
}

bool ToNarrow(const wchar16* src, char* dst, size_t capacityBytes) {
  if (capacityBytes == 0) return false;
  return os::WideToAnsi(src, dst, capacityBytes);
}

bool ToWide(const char* src, wchar16* dst, size_t capacityUnits) {
  if (capacityUnits == 0) return false;
  return os::AnsiToWide(src, dst, capacityUnits);
}

namespace {

// Converts through UTF-16 and keeps the longest whole-character prefix that fits: an OEM name
// can grow when its ANSI form needs more bytes per character.
void ConvertThroughWide(const char* src, char* dst, bool toAnsi) {
  wchar16 wide[kNameSize];
  bool ok = toAnsi ? os::OemToWide(src, wide, kNameSize) : os::AnsiToWide(src, wide, kNameSize);
  if (!ok) {
    // Too long for the buffers of this system: convert only what fits.
    char part[kNameSize];
    StrCopyN(part, src, kNameSize - 1);
    part[kNameSize - 1] = 0;
    ok = toAnsi ? os::OemToWide(part, wide, kNameSize) : os::AnsiToWide(part, wide, kNameSize);
    if (!ok) wide[0] = 0;
  }
  size_t length = StrLenW(wide);
  for (;;) {
    if (toAnsi ? os::WideToAnsi(wide, dst, kNameSize) : os::WideToOem(wide, dst, kNameSize)) return;
    if (length == 0) break;
    --length;
    if (length > 0 && wide[length] >= 0xDC00 && wide[length] <= 0xDFFF &&
        wide[length - 1] >= 0xD800 && wide[length - 1] <= 0xDBFF)
      --length;
    wide[length] = 0;
  }
  dst[0] = 0;
}

}  // namespace

void OemToAnsi(const char* src, char* dst) { ConvertThroughWide(src, dst, true); }

void AnsiToOem(const char* src, char* dst) { ConvertThroughWide(src, dst, false); }

const char* OemToAnsiShared(const char* src) {
  OemToAnsi(src, oemShared);
  return oemShared;
}

unsigned char UpperOem(unsigned char c) {
  char oem[2] = {static_cast<char>(c), 0};
  wchar16 wide[2];
  if (c == 0 || !os::OemToWide(oem, wide, 2)) return c;
  wide[0] = os::UpperWide(wide[0]);
  wide[1] = 0;
  char back[8];
  if (!os::WideToOem(wide, back, sizeof back) || back[0] == 0 || back[1] != 0) return c;
  return static_cast<unsigned char>(back[0]);
}

int CompareNoCase(const char* a, const char* b) {
  return os::CompareNoCase(a, StrLen(a), b, StrLen(b));
}

int CompareNoCaseN(const char* a, const char* b, size_t n) {
  // Lengths are cut at the terminator so that no comparison reads past the end of a short text.
  size_t lengthA = 0;
  while (lengthA < n && a[lengthA] != 0) ++lengthA;
  size_t lengthB = 0;
  while (lengthB < n && b[lengthB] != 0) ++lengthB;
  return os::CompareNoCase(a, lengthA, b, lengthB);
}

uint32_t TickCount() { return os::TickCount(); }

uint32_t NtVersion() {
  static bool asked = false;
  static uint32_t version = 0;
  if (!asked) {
    version = os::NtVersion();
    asked = true;
  }
  return version;
}
