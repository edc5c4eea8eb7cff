#include "extract/ServiceData.h"

#include "archive/Archive.h"
#include "archive/EntryReader.h"
#include "extract/DataPipe.h"
#include "host/ErrorReporter.h"
#include "host/Messages.h"
#include "platform/Strings.h"
#include "unpack/UnpackEngine.h"

namespace {

constexpr uint32_t kCommentIsUtf16 = 0x0001;
constexpr uint8_t kHighestMethod = 0x35;
constexpr uint8_t kNewestUnpackVersion = 36;

// UTF-16LE payload to 8-bit text, cut at its first zero; an odd last byte is dropped.
void Utf16PayloadToText(const DynArray<uint8_t>& payload, DynArray<char>& text) {
  size_t units = payload.Size() / 2;
  DynArray<wchar16> wide;
  wide.Resize(units + 1);
  for (size_t i = 0; i < units; ++i) {
    wide[i] = static_cast<wchar16>(payload[2 * i] | (payload[2 * i + 1] << 8));
  }
  wide[units] = 0;
  size_t capacity = units * 4 + 1;
  text.Resize(capacity);
  if (!ToNarrow(wide.Data(), text.Data(), capacity)) text[0] = 0;
  text.Resize(StrLen(text.Data()));
}

// Copies `size` bytes and keeps a terminator after them (not counted in Size()).
void SetText(DynArray<char>& text, const void* bytes, size_t size) {
  text.Resize(size + 1);
  if (size > 0) MemCopy(text.Data(), bytes, size);
  text[size] = 0;
  text.Resize(size);
}

}  // namespace

bool ReadComment(Archive& archive, const char* password, DynArray<char>& text) {
  text.Clear();
  SavedPosition saved = archive.SavePosition();
  bool found = false;
  if (archive.FindComment()) {
    bool isUtf16 = (archive.ServiceBlock().attributes & kCommentIsUtf16) != 0;
    DynArray<uint8_t> payload;
    if (ReadServiceData(archive, password, &payload, nullptr)) {
      if (isUtf16) {
        Utf16PayloadToText(payload, text);
      } else {
        SetText(text, payload.Data(), payload.Size());
      }
      found = text.Size() > 0;
    }
  }
  saved.Restore();
  return found;
}

bool ReadServiceData(Archive& archive, const char* password, DynArray<uint8_t>* buffer,
                     DiskFile* destination) {
  const SubHeader& header = archive.ServiceBlock();
  if (archive.LastHeaderCrc() != header.headerCrc) {
    LogErrorIfRunning(GetString(kMsgServiceHeaderCorrupt));
    Errors().RecordCode(kExitCrc);
    return false;
  }
  if (header.method < kMethodStored || header.method > kHighestMethod ||
      header.unpackVersion > kNewestUnpackVersion) {
    LogErrorIfRunning(GetString(kMsgServiceMethod));
    return false;
  }
  if (buffer != nullptr) buffer->Clear();
  if (header.packedSize == 0 && (header.flags & kFileSplitAfter) == 0) return true;
  if ((header.flags & kFileEncrypted) != 0 && (password == nullptr || password[0] == 0)) return false;

  // Short-lived, like the unpacker below: a payload never continues another entry's state.
  EntryReader reader(archive);
  ApplicationControl control;
  DataPipe pipe(control);
  reader.OpenData(password);
  pipe.Start(reader, destination);
  if (destination == nullptr) pipe.KeepInMemory(buffer, header.unpackedSize);
  if (header.method == kMethodStored) {
    pipe.CopyStored(header.unpackedSize, reader.Decrypting());
  } else {
    UnpackEngine unpacker(pipe);
    unpacker.SetExpectedSize(header.unpackedSize);
    unpacker.Unpack(header.unpackVersion, false);
  }

  // A payload split over volumes has its CRC in the header of its last part.
  if (pipe.Crc() != reader.Part().dataCrc) {
    LogErrorIfRunning(GetString(kMsgServiceCrc), header.name);
    Errors().RecordCode(kExitCrc);
    if (buffer != nullptr) buffer->Clear();
    return false;
  }
  return true;
}
