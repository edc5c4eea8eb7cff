// The archive reader: finds the archive inside a file, checks the main block and hands out one
// parsed block at a time. It only reads: payloads are decoded by the extraction, and passwords
// come from the caller's PasswordSource. A failure that ends the run (a read error, a cancelled
// password, a next volume that is no archive) is reported and recorded with the error reporter,
// and the reader hands out nothing more; ending the process is its caller's business.
#pragma once

#include "archive/BlockFormat.h"
#include "crypt/Aes.h"
#include "platform/DiskFile.h"

class HeaderReader;
class PasswordSource;
struct FileIdentity;

class Archive {
 public:
  // Without a password source, encrypted headers fail as with a wrong password.
  explicit Archive(PasswordSource* passwords = nullptr);
  ~Archive();
  Archive(const Archive&) = delete;
  Archive& operator=(const Archive&) = delete;

  // Opens the file and checks it as an archive; a file that is no archive is reported and closed.
  bool Open(const char* name8, const wchar16* name16 = nullptr);
  // Opens the file only (reported when it cannot be); CheckArchive tells whether it is one.
  bool OpenFile(const char* name8, const wchar16* name16 = nullptr);
  bool CheckArchive(bool enableBroken);
  // Opens the file only and reports nothing: the caller tells what a missing file means.
  bool OpenUnreported(const char* name8, const wchar16* name16);
  // Checks the file just opened as the next volume of the set; false when it is no archive
  // (reported, and recorded as a failure that ends the run).
  bool ReopenAsVolume();
  void Close() { file_.Close(); }
  // Whether the file's read errors are reported (and end the run); the maker turns this off and
  // takes a read that fails for a damaged archive.
  void ReportFileErrors(bool on) { file_.reportErrors = on; }

  size_t ReadBlock();
  bool SkipToNextBlock() { return file_.SeekChecked(nextBlockPos_, FromStart); }
  size_t FindBlock(uint8_t type);
  size_t FindService(const char* name);
  // Positions the archive on the comment's service block; false when there is none. Old-style
  // comment blocks are stepped over, their text never taken.
  bool FindComment();

  // The block just read.
  uint8_t BlockType() const { return lastBlockType_; }
  int64_t BlockStart() const { return currentBlockPos_; }
  int64_t NextBlockStart() const { return nextBlockPos_; }
  uint16_t LastHeaderCrc() const { return lastHeaderCrc_; }
  // The last file block and the last service block read; a client may adjust the file block's
  // record as it takes the entry in (names converted, attributes normalised).
  const FileHeader& FileBlock() const { return fileHeader_; }
  FileHeader& FileBlock() { return fileHeader_; }
  const SubHeader& ServiceBlock() const { return subHeader_; }
  uint16_t EndFlags() const { return endFlags_; }
  bool IsDirectoryEntry() const { return (fileHeader_.flags & kFileDirectoryMask) == kFileDirectoryMask; }
  bool IsVolumeLabelEntry() const;
  void NormalizeAttributes();
  // A header failed its check: what follows may be read wrongly.
  bool BrokenHeader() const { return brokenHeader_; }
  // Reading failed, or the run was stopped here (a cancelled password, a next volume that is no
  // archive): nothing more is handed out, and the end of the blocks is no end of the archive.
  bool Failed() const { return stopped_ || file_.Failed(); }

  // The main block.
  uint32_t ArchiveStart() const { return archiveStart_; }
  uint16_t MainFlags() const { return mainFlags_; }
  uint8_t CryptVersion() const { return cryptVersion_; }
  bool IsVolume() const { return isVolume_; }
  bool IsSolid() const { return isSolid_; }
  bool HasComment() const { return hasComment_; }
  bool HeadersEncrypted() const { return headersEncrypted_; }

  // The file being read (the current volume of a set).
  bool IsOpen() const { return file_.IsOpen(); }
  const char* Name() const { return file_.Name(); }
  const wchar16* WideName() const { return file_.WideName(); }
  uint32_t CloseCount() const { return file_.CloseCount(); }
  int64_t Length() { return file_.Length(); }
  int64_t Position() { return file_.Position(); }
  bool Seek(int64_t offset) { return file_.SeekChecked(offset, FromStart); }
  // The position now, restored by the holder unless the file was closed in between.
  SavedPosition SavePosition() { return SavedPosition(file_); }
  // Data bytes at the current position: the number read, -1 on a read error.
  int ReadData(void* buffer, int count) { return file_.Read(buffer, count); }
  bool Identity(FileIdentity* identity) const { return file_.Identity(identity); }

 private:
  void ParseMainBlock(HeaderReader& reader);
  void ParseEntryBlock(HeaderReader& reader, FileHeader& header);
  void ParseEntryName(HeaderReader& reader, FileHeader& header);
  void ParseExtendedTime(HeaderReader& reader, FileHeader& header);
  void ParseEndBlock(HeaderReader& reader);
  bool IsReservedSpaceEnd();
  void ReportCorruptHeader(const char* blockName, int code);
  void FailEncryptedHeader();

  DiskFile file_;
  PasswordSource* passwords_;
  uint32_t archiveStart_ = 0;
  int64_t currentBlockPos_ = 0;
  int64_t nextBlockPos_ = 0;

  // Main block fields.
  uint16_t mainHeaderCrc_ = 0;
  uint16_t mainFlags_ = 0;
  uint16_t mainHeaderSize_ = 13;
  uint8_t cryptVersion_ = 0;

  FileHeader fileHeader_{};
  SubHeader subHeader_{};
  uint16_t endFlags_ = 0;

  uint8_t lastBlockType_ = 0;
  uint16_t lastHeaderCrc_ = 0;

  bool isVolume_ = false;
  bool isSolid_ = false;
  bool hasComment_ = false;
  bool headersEncrypted_ = false;
  bool brokenHeader_ = false;
  bool stopped_ = false;

  AesDecryptor headerDecryptor_;
};
