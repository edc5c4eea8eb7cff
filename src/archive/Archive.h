// The archive reader: finds the archive inside a file, checks the main block and hands out one
// parsed block at a time; reads the comment and service payloads.
#pragma once

#include "archive/BlockFormat.h"
#include "crypt/Aes.h"
#include "platform/DiskFile.h"

struct ExtractOptions;
class DataPipe;
class HeaderReader;

class Archive : public DiskFile {
 public:
  // `options` may be null: the archive then uses defaults of its own (no password).
  explicit Archive(ExtractOptions* options = nullptr);
  ~Archive() override;

  bool Open(const char* name8, const wchar16* name16 = nullptr);
  bool CheckArchive(bool enableBroken);
  void ReopenAsVolume();
  size_t ReadBlock();
  void SkipToNextBlock();
  size_t FindBlock(uint8_t type);
  size_t FindService(const char* name);
  // The archive comment as 8-bit text (no terminator counted in Size()).
  bool ReadComment(DynArray<char>& text);
  // Unpacks the current service block's payload into `buffer`, or into `destination` when given.
  bool ReadServiceData(DynArray<uint8_t>* buffer, DiskFile* destination);

  bool IsDirectoryEntry() const { return (fileHeader.flags & kFileDirectoryMask) == kFileDirectoryMask; }
  bool IsVolumeLabelEntry() const;
  void NormalizeAttributes();
  const char* Password() const;

  ExtractOptions* options;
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
  DataPipe* pipe = nullptr;  // service payloads; owned

 private:
  void ParseMainBlock(HeaderReader& reader);
  void ParseEntryBlock(HeaderReader& reader, FileHeader& header);
  void ParseEntryName(HeaderReader& reader, FileHeader& header);
  void ParseExtendedTime(HeaderReader& reader, FileHeader& header);
  void ParseEndBlock(HeaderReader& reader);
  bool IsReservedSpaceEnd();
  void ReportCorruptHeader(const char* blockName, int code);
  void FailEncryptedHeader();

  ExtractOptions* ownOptions_ = nullptr;
};
