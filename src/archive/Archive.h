// The archive reader: finds the archive inside a file, checks the main block and hands out one
// parsed block at a time. It only reads: payloads are decoded by the extraction, and passwords
// come from the caller's PasswordSource.
#pragma once

#include "archive/BlockFormat.h"
#include "crypt/Aes.h"
#include "platform/DiskFile.h"

class HeaderReader;
class PasswordSource;

class Archive : public DiskFile {
 public:
  // Without a password source, encrypted headers fail as with a wrong password.
  explicit Archive(PasswordSource* passwords = nullptr);
  ~Archive() override;

  bool Open(const char* name8, const wchar16* name16 = nullptr);
  bool CheckArchive(bool enableBroken);
  void ReopenAsVolume();
  size_t ReadBlock();
  void SkipToNextBlock();
  size_t FindBlock(uint8_t type);
  size_t FindService(const char* name);
  // Positions the archive on the comment's service block; false when there is none. Old-style
  // comment blocks are stepped over, their text never taken.
  bool FindComment();

  bool IsDirectoryEntry() const { return (fileHeader.flags & kFileDirectoryMask) == kFileDirectoryMask; }
  bool IsVolumeLabelEntry() const;
  void NormalizeAttributes();

  PasswordSource* passwords;
  uint32_t archiveStart = 0;
  int64_t currentBlockPos = 0;
  int64_t nextBlockPos = 0;

  // Main block fields.
  uint16_t mainHeaderCrc = 0;
  uint16_t mainFlags = 0;
  uint16_t mainHeaderSize = 13;
  uint8_t cryptVersion = 0;

  FileHeader fileHeader{};
  SubHeader subHeader{};
  uint16_t endFlags = 0;

  uint8_t lastBlockType = 0;
  uint16_t lastHeaderCrc = 0;

  bool isVolume = false;
  bool isSolid = false;
  bool hasComment = false;
  bool headersEncrypted = false;
  bool brokenHeader = false;

  AesDecryptor headerDecryptor;

 private:
  void ParseMainBlock(HeaderReader& reader);
  void ParseEntryBlock(HeaderReader& reader, FileHeader& header);
  void ParseEntryName(HeaderReader& reader, FileHeader& header);
  void ParseExtendedTime(HeaderReader& reader, FileHeader& header);
  void ParseEndBlock(HeaderReader& reader);
  bool IsReservedSpaceEnd();
  void ReportCorruptHeader(const char* blockName, int code);
  void FailEncryptedHeader();
};
