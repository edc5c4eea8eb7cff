/*
 * Reads the payload of an archive's current service block, decoded and checked against its CRC,
 * into memory or a file, and builds the archive comment from it. ReadComment calls
 * ReadCommentWide, which finds the comment block, has ReadServiceData fetch its bytes and turns
 * them into 16-bit units. ReadServiceData takes whichever service block is current, so the right
 * one must have been reached before the call.
 */
#include "extract/ServiceData.h"

#include "archive/Archive.h"
#include "archive/EntryReader.h"
#include "extract/DataPipe.h"
#include "host/ErrorReporter.h"
#include "host/Messages.h"
#include "platform/Strings.h"
#include "unpack/UnpackEngine.h"

namespace {

constexpr uint8_t kHighestMethod = 0x35;
constexpr uint8_t kNewestUnpackVersion = 36;

// UTF-16LE payload to 16-bit units, cut at its first zero; an odd last byte is dropped.
void Utf16PayloadToWide(const DynArray<uint8_t>& payload, DynArray<wchar16>& wide) {
  size_t units = payload.Size() / 2;
  wide.Resize(units + 1);
  for (size_t i = 0; i < units; ++i) {
    wide[i] = static_cast<wchar16>(payload[2 * i] | (payload[2 * i + 1] << 8));
  }
  wide[units] = 0;
  // The size ends as the text length without the zero: bytes 41 00 00 00 42 00 give three units,
  // StrLenW finds 1, and the two calls set size 2, then 1.
  wide.Resize(StrLenW(wide.Data()) + 1);
  wide.Resize(wide.Size() - 1);
}

}  // namespace

bool ReadCommentWide(Archive& archive, const char* password, DynArray<wchar16>& wide,
                     StoredEncoding* stored) {
  wide.Clear();
  // Finding and reading the comment moves the archive, so its position is put back on success and
  // failure alike.
  SavedPosition saved = archive.SavePosition();
  bool found = false;
  if (archive.FindComment()) {
    bool isUtf16 = (archive.ServiceBlock().attributes & kCommentIsUtf16) != 0;
    DynArray<uint8_t> payload;
    if (ReadServiceData(archive, password, &payload, nullptr)) {
      StoredEncoding encoding = StoredEncoding::kUtf16;
      if (isUtf16) {
        Utf16PayloadToWide(payload, wide);
      } else {
        encoding = StoredTextToWide(reinterpret_cast<const char*>(payload.Data()), payload.Size(), wide);
      }
      if (stored != nullptr) *stored = encoding;
      // An empty comment counts as none, although `stored` has been set by then.
      found = wide.Size() > 0;
    }
  }
  saved.Restore();
  return found;
}

bool ReadComment(Archive& archive, const char* password, DynArray<char>& text) {
  DynArray<wchar16> wide;
  text.Clear();
  if (!ReadCommentWide(archive, password, wide)) return false;
  WideToText(wide.Data(), wide.Size(), text);
  return text.Size() > 0;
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
  // Nothing packed here and no further part: success with an empty buffer. With the split flag
  // set, the data may still follow in the next volume.
  if (header.packedSize == 0 && (header.flags & kFileSplitAfter) == 0) return true;
  // A missing password fails silently, with no message and no exit code.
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
    // Only the buffer is emptied; bytes already sent to `destination` remain, so its owner must
    // discard the file, as ApplyStream does by leaving it unclosed.
    if (buffer != nullptr) buffer->Clear();
    return false;
  }
  return true;
}
