#include "archive/VolumeSequence.h"

#include "archive/Archive.h"
#include "host/Application.h"
#include "extract/DataPipe.h"
#include "platform/Paths.h"
#include "platform/Strings.h"
#include "host/Messages.h"

namespace {

const FileHeader& HeaderOfLastBlock(const Archive& archive) {
  return archive.lastBlockType == kBlockService ? archive.subHeader : archive.fileHeader;
}

bool OpenVolumeFile(Archive& archive, const char* name8, const wchar16* name16) {
  return archive.DiskFile::Open(name8, name16, false, false);
}

// Finds and opens the volume after `previous`; `name` receives the name that opened.
bool OpenNextVolume(Archive& archive, const char* previous, char* name) {
  StrCopy(name, previous);
  AdvanceVolumeName(name, (archive.mainFlags & kMainNewNumbering) == 0);
  if (OpenVolumeFile(archive, name, nullptr)) return true;
  // A set made with the newer naming may still have been renamed to the older one.
  char oldStyle[kNameSize];
  StrCopy(oldStyle, previous);
  AdvanceVolumeName(oldStyle, true);
  if (OpenVolumeFile(archive, oldStyle, nullptr)) {
    StrCopy(name, oldStyle);
    return true;
  }
  for (;;) {
    if (!App().AskNextVolume(name)) return false;
    if (OpenVolumeFile(archive, name, nullptr)) return true;
  }
}

}  // namespace

bool SwitchToNextVolume(Archive& archive, DataPipe* pipe, char command) {
  const uint8_t endingType = archive.lastBlockType;
  const bool endedByEndBlock = endingType == kBlockEnd;
  const FileHeader& ending = HeaderOfLastBlock(archive);
  const bool splitPart = (endingType == kBlockFile || endingType == kBlockService) &&
                         (ending.flags & kFileSplitAfter) != 0;

  if (pipe != nullptr && splitPart && ending.unpackVersion >= 20 && ending.dataCrc != 0xFFFFFFFFu &&
      ~ending.dataCrc != pipe->packedCrc) {
    LogErrorIfRunning(GetString(kMsgPackedCrcFailed), ending.name);
  }

  char previous8[kNameSize];
  wchar16 previous16[kNameSize];
  StrCopy(previous8, archive.Name());
  StrCopyW(previous16, archive.WideName());
  const int64_t previousPosition = archive.Position();
  archive.Close();

  char name[kNameSize];
  if (!OpenNextVolume(archive, previous8, name)) {
    LogErrorIfRunning(GetString(kMsgVolumeAbsent));
    if (OpenVolumeFile(archive, previous8, previous16[0] != 0 ? previous16 : nullptr)) {
      archive.SeekChecked(previousPosition, FromStart);
    }
    return false;
  }

  archive.ReopenAsVolume();
  (void)command;  // 'X' is the only command: its log line is "Extracting from %s"
  LogMessage(GetString(kMsgExtractingFrom), NamePart(archive.Name()));

  size_t found = splitPart ? archive.FindBlock(endingType) : archive.ReadBlock();
  if (found != 0 && archive.lastBlockType == kBlockFile) {
    archive.NormalizeAttributes();
    archive.SeekChecked(archive.nextBlockPos - static_cast<int64_t>(archive.fileHeader.totalPackedSize),
                        FromStart);
  }

  if (pipe != nullptr) {
    if (endedByEndBlock) {
      pipe->continuesInNextVolume = false;
    } else if (found == 0 || archive.lastBlockType != endingType) {
      // The next volume does not continue the entry: its data ends here and the entry's CRC
      // check reports the loss, rather than reading whatever block follows as its data.
      pipe->continuesInNextVolume = false;
      pipe->packedLeft = 0;
    } else {
      const FileHeader& next = HeaderOfLastBlock(archive);
      pipe->continuesInNextVolume = (next.flags & kFileSplitAfter) != 0;
      pipe->packedLeft = static_cast<int64_t>(next.totalPackedSize);
    }
    pipe->archiveSize = archive.Length();
    pipe->readSoFar = 0;
    pipe->packedCrc = 0xFFFFFFFFu;
  }
  return true;
}
