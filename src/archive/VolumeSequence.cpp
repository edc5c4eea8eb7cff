/*
 * Moves an archive object from one volume to the next and derives what the first volume of a set
 * may be called. A switch notes the old volume's last block, name and position, closes it, tries
 * successive names, then reads to the block that carries on. One object serves both volumes, so
 * the old name and position are copied before the close.
 */
#include "archive/VolumeSequence.h"

#include "archive/Archive.h"
#include "host/Application.h"
#include "host/Messages.h"
#include "platform/Paths.h"
#include "platform/Strings.h"

namespace {

const FileHeader& HeaderOfLastBlock(const Archive& archive) {
  return archive.BlockType() == kBlockService ? archive.ServiceBlock() : archive.FileBlock();
}

// Finds and opens the volume after `previous`; `name` receives the name that opened.
bool OpenNextVolume(Archive& archive, const char* previous, char* name) {
  StrCopy(name, previous);
  AdvanceVolumeName(name, (archive.MainFlags() & kMainNewNumbering) == 0);
  if (archive.OpenUnreported(name, nullptr)) return true;
  // A set made with the newer naming may still have been renamed to the older one.
  char oldStyle[kNameSize];
  StrCopy(oldStyle, previous);
  AdvanceVolumeName(oldStyle, true);
  if (archive.OpenUnreported(oldStyle, nullptr)) {
    StrCopy(name, oldStyle);
    return true;
  }
  // `name` still holds the first candidate here, so that is the volume first asked for; only a
  // refusal or a successful open ends the loop.
  for (;;) {
    if (!App().AskNextVolume(name)) return false;
    if (archive.OpenUnreported(name, nullptr)) return true;
  }
}

}  // namespace

bool SwitchToNextVolume(Archive& archive, VolumeContinuation* continuation) {
  const uint8_t endingType = archive.BlockType();
  const bool endedByEndBlock = endingType == kBlockEnd;
  const FileHeader& ending = HeaderOfLastBlock(archive);
  // Settled now, because `ending` refers to the archive's own header, which reading the next
  // volume can overwrite.
  const bool splitPart = (endingType == kBlockFile || endingType == kBlockService) &&
                         (ending.flags & kFileSplitAfter) != 0;

  char previous8[kNameSize];
  wchar16 previous16[kNameSize];
  StrCopy(previous8, archive.Name());
  StrCopyW(previous16, archive.WideName());
  const int64_t previousPosition = archive.Position();
  archive.Close();

  char name[kNameSize];
  if (!OpenNextVolume(archive, previous8, name)) {
    // Named, so that the user knows which file to look for.
    LogErrorIfRunning("%s: %s", GetString(kMsgVolumeAbsent), name);
    if (archive.OpenUnreported(previous8, previous16[0] != 0 ? previous16 : nullptr)) {
      archive.Seek(previousPosition);
    }
    return false;
  }

  if (!archive.ReopenAsVolume()) return false;
  LogMessage(GetString(kMsgExtractingFrom), NamePart(archive.Name()));

  // A split entry resumes in a block of its own type, so that type is searched for.
  size_t found = splitPart ? archive.FindBlock(endingType) : archive.ReadBlock();
  if (found != 0 && archive.BlockType() == kBlockFile) {
    archive.NormalizeAttributes();
    // The next block's start lies past header and packed data, so stepping back by the packed size
    // finds the data: a header at 20, 50 bytes long, with 1000 packed bytes gives 1070 - 1000 =
    // 70.
    archive.Seek(archive.NextBlockStart() - static_cast<int64_t>(archive.FileBlock().totalPackedSize));
  }

  if (continuation != nullptr) {
    *continuation = VolumeContinuation{};
    continuation->endedByEndBlock = endedByEndBlock;
    if (!endedByEndBlock && found != 0 && archive.BlockType() == endingType) {
      const FileHeader& next = HeaderOfLastBlock(archive);
      continuation->continues = true;
      continuation->splitAfter = (next.flags & kFileSplitAfter) != 0;
      continuation->packedSize = static_cast<int64_t>(next.totalPackedSize);
    }
  }
  return true;
}

size_t FirstVolumeNames(const char* name, bool newNaming, char (*first)[kNameSize]) {
  char* padded = first[0];
  StrCopyN(padded, name, kNameSize - 1);
  padded[kNameSize - 1] = 0;
  char* dot = Extension(padded);
  if (!newNaming) {
    // In "x.z02" these are the 0 and the 2.
    if (dot == nullptr || !IsDigit(static_cast<unsigned char>(dot[2])) ||
        !IsDigit(static_cast<unsigned char>(dot[3]))) {
      return 0;
    }
    StrCopy(dot + 1, "zeb");
    return 1;
  }
  char* last = VolumeNumberEnd(padded);
  if (!IsDigit(static_cast<unsigned char>(*last))) return 0;
  char* digits = last;
  while (digits > padded && IsDigit(static_cast<unsigned char>(digits[-1]))) --digits;
  // For "x.part07.zeb" `digits` is at the 0 and `last` at the 7, giving "x.part01.zeb"; the second
  // name becomes "x.part1.zeb".
  for (char* p = digits; p < last; ++p) *p = '0';
  *last = '1';
  if (digits == last) return 1;
  // The same counter without its leading zeros.
  char* plain = first[1];
  const size_t head = static_cast<size_t>(digits - padded);
  MemCopy(plain, padded, head);
  plain[head] = '1';
  StrCopy(plain + head + 1, last + 1);
  return 2;
}
