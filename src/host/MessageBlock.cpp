#include "host/MessageBlock.h"

#include "platform/Crc32.h"
#include "platform/DiskFile.h"
#include "platform/Memory.h"
#include "platform/StoredText.h"
#include "platform/Strings.h"

namespace {

// Both markers are kept masked and unmasked through a volatile at run time: the module searches
// its own file, and a plain copy in its code would be taken for the block or the archive.
constexpr uint8_t kMask = 0x5A;
const uint8_t kMaskedMessageMarker[kMessageMarkerSize] = {
    '*' ^ kMask, '*' ^ kMask, '*' ^ kMask, 'm' ^ kMask, 'e' ^ kMask, 's' ^ kMask, 's' ^ kMask,
    'a' ^ kMask, 'g' ^ kMask, 'e' ^ kMask, 's' ^ kMask, '*' ^ kMask, '*' ^ kMask,
};
// The archive marker's first six bytes: where the archive starts, no block can follow.
constexpr size_t kArchiveHeadSize = 6;
const uint8_t kMaskedArchiveHead[kArchiveHeadSize] = {
    'Z' ^ kMask, 'e' ^ kMask, 'b' ^ kMask, '!' ^ kMask, 0x1A ^ kMask, 0x07 ^ kMask,
};
volatile uint8_t markerMask = kMask;

void Unmask(const uint8_t* masked, size_t size, uint8_t* out) {
  uint8_t mask = markerMask;
  for (size_t i = 0; i < size; ++i) out[i] = static_cast<uint8_t>(masked[i] ^ mask);
}

constexpr size_t kSearchChunk = 8192;
constexpr int kSearchChunks = 64;
constexpr size_t kChunkOverlap = 16;
constexpr char kLineBreak = 0x0C;  // raw line ends become form feeds; escaped ones stay

struct MessageBlockState {
  char* text = nullptr;
  size_t length = 0;
  bool rtlLayout = false;
};
MessageBlockState block;

// Turns the stored escapes into their characters and raw line ends into form feeds, in place, up
// to the first zero byte.
size_t ConvertStored(char* text) {
  // Each step writes no more bytes than it reads, so out never overtakes p and one buffer serves
  // for both.
  char* out = text;
  const char* p = text;
  while (*p != 0) {
    // A double-byte character is copied as a pair, because its second byte may equal a backslash
    // and must not start an escape.
    if (IsLeadByte(static_cast<unsigned char>(*p)) && p[1] != 0) {
      *out++ = *p++;
      *out++ = *p++;
      continue;
    }
    // A raw CR LF pair becomes two form feeds; the empty line between them is too short to match
    // in Localize.
    if (*p == '\r' || *p == '\n') {
      *out++ = kLineBreak;
      ++p;
      continue;
    }
    if (*p == '\\') {
      char escaped = 0;
      switch (p[1]) {
        case '\\': escaped = '\\'; break;
        case '"': escaped = '"'; break;
        case 'r': escaped = '\r'; break;
        case 'n': escaped = '\n'; break;
        case 't': escaped = '\t'; break;
        default: break;
      }
      // An unknown escape falls through, and its backslash is kept as an ordinary character.
      if (escaped != 0) {
        *out++ = escaped;
        p += 2;
        continue;
      }
    }
    *out++ = *p++;
  }
  *out = 0;
  return static_cast<size_t>(out - text);
}

// Takes the stored bytes as the block: decoded into the program's text (a block written in UTF-8
// as it is, an older one from the ANSI code page, see StoredText.h), then its escapes and line
// ends converted.
void Adopt(const char* stored, size_t size) {
  UnloadMessageBlock();
  DynArray<char> decoded;
  StoredTextToText(stored, size, decoded);
  char* text = static_cast<char*>(Alloc(decoded.Size() + 1));
  if (text == nullptr) RaiseOutOfMemory();
  MemCopy(text, decoded.Data(), decoded.Size() + 1);
  block.text = text;
  block.length = ConvertStored(text);
}

// The offset of the block's marker in the file, or -1.
int64_t FindMessageMarker(DiskFile& file) {
  uint8_t marker[kMessageMarkerSize];
  uint8_t archiveHead[kArchiveHeadSize];
  Unmask(kMaskedMessageMarker, kMessageMarkerSize, marker);
  Unmask(kMaskedArchiveHead, kArchiveHeadSize, archiveHead);
  uint8_t chunk[kSearchChunk];
  int64_t chunkStart = 0;
  for (int n = 0; n < kSearchChunks; ++n) {
    if (!file.Seek(chunkStart, FromStart)) return -1;
    int read = file.ReadRaw(chunk, static_cast<int>(sizeof chunk));
    // The comparisons below need a full overlap's worth of bytes, and the subtraction would wrap
    // with fewer.
    if (read < static_cast<int>(kChunkOverlap)) return -1;
    size_t last = static_cast<size_t>(read) - kChunkOverlap;
    for (size_t i = 0; i <= last; ++i) {
      if (MemEqual(chunk + i, marker, kMessageMarkerSize) == 0) return chunkStart + i;
      if (MemEqual(chunk + i, archiveHead, kArchiveHeadSize) == 0) return -1;
    }
    if (read < static_cast<int>(sizeof chunk)) return -1;  // the file ends in this chunk
    chunkStart += static_cast<int64_t>(last);
  }
  return -1;
}

// The parts are hashed back to back without separators or terminators, and a null section adds
// nothing. The key buffer holds eight digits and the final zero.
void FormatKey(char kind, const char* section, const char* text, char key[9]) {
  uint32_t crc = 0xFFFFFFFFu;
  crc = Crc32(crc, &kind, 1);
  if (section != nullptr) crc = Crc32(crc, section, StrLen(section));
  crc = Crc32(crc, text, StrLen(text));
  Format(key, 9, "%08x", ~crc);
}

// outSize must be at least 1, or the subtraction wraps; Localize returns early on 0 for this
// reason.
void CopyBounded(char* out, size_t outSize, const char* text, size_t length) {
  if (length > outSize - 1) length = outSize - 1;
  MemMove(out, text, length);
  out[length] = 0;
}

}  // namespace

void GetMessageMarker(uint8_t out[kMessageMarkerSize]) {
  Unmask(kMaskedMessageMarker, kMessageMarkerSize, out);
}

bool LoadMessageBlock(const char* modulePath) {
  DiskFile file;
  if (!file.Open(modulePath, nullptr, false, true)) return false;
  int64_t offset = FindMessageMarker(file);
  bool found = false;
  if (offset >= 0 && file.Seek(offset, FromStart)) {
    DynArray<char> stored;
    stored.Resize(kMessageBlockMaxStored);
    int read = file.ReadRaw(stored.Data(), static_cast<int>(kMessageBlockMaxStored));
    Adopt(stored.Data(), read > 0 ? static_cast<size_t>(read) : 0);
    found = true;
  }
  file.Close();
  return found;
}

void LoadMessageBlockFrom(const char* stored, size_t size) {
  Adopt(stored, size > kMessageBlockMaxStored ? kMessageBlockMaxStored : size);
}

void UnloadMessageBlock() {
  Free(block.text);
  block.text = nullptr;
  block.length = 0;
}

bool HasMessageBlock() { return block.text != nullptr; }

void Localize(char kind, const char* section, const char* text, char* out, size_t outSize) {
  if (outSize == 0) return;
  if (block.text != nullptr) {
    char key[9];
    FormatKey(kind, section, text, key);
    const char* end = block.text + block.length;
    for (const char* line = block.text; line < end;) {
      const char* lineEnd = line;
      while (lineEnd < end && *lineEnd != kLineBreak) ++lineEnd;
      if (lineEnd - line >= 10 && MemEqual(line, key, 8) == 0 && line[8] == '=' &&
          line[9] == '"') {
        const char* from = line + 10;
        const char* to = lineEnd;
        // Up to the last quote of the line; a line that never closes its quote runs to its end.
        for (const char* q = lineEnd; q > from; --q) {
          if (q[-1] == '"') {
            to = q - 1;
            break;
          }
        }
        // At most so many characters, whole ones, however many bytes each takes.
        const char* cut = from;
        for (size_t n = 0; n < kMessageReplacementMax && cut < to; ++n) cut = NextChar(cut);
        if (cut > to) cut = to;
        CopyBounded(out, outSize, from, static_cast<size_t>(cut - from));
        return;
      }
      line = lineEnd + 1;
    }
  }
  if (out != text) CopyBounded(out, outSize, text, StrLen(text));
}

void DecideRtlLayout(bool hasRtlDialogResource) {
  if (hasRtlDialogResource) {
    block.rtlLayout = true;
    return;
  }
  char layout[kMessageReplacementSize];
  Localize('$', "LTR", "LTR", layout, sizeof layout);
  block.rtlLayout = StrEqual(layout, "RTL") == 0;
}

bool RtlLayout() { return block.rtlLayout; }
