// The on-disk block format: block types, flag bits and the parsed file and service headers.
#pragma once

#include "platform/Memory.h"
#include "platform/TimeRecord.h"
#include "platform/Types.h"

// The marker is "Zeb!" 0x1A 0x07 0x00. The module searches its own file for it, so the bytes
// never stand together in our binaries: they are assembled at run time.
constexpr size_t kMarkerSize = 7;
void GetArchiveMarker(uint8_t out[kMarkerSize]);

constexpr uint8_t kBlockMain = 0x73;
constexpr uint8_t kBlockFile = 0x74;
constexpr uint8_t kBlockOldComment = 0x75;
constexpr uint8_t kBlockOldSignature = 0x76;
constexpr uint8_t kBlockSignature = 0x79;
constexpr uint8_t kBlockService = 0x7A;
constexpr uint8_t kBlockEnd = 0x7B;

constexpr uint16_t kFlagLongBlock = 0x8000;  // blocks other than main, file, service, end

// Main block flags.
constexpr uint16_t kMainVolume = 0x0001;
constexpr uint16_t kMainOldComment = 0x0002;
constexpr uint16_t kMainSolid = 0x0008;
constexpr uint16_t kMainNewNumbering = 0x0010;
constexpr uint16_t kMainEncryptedHeaders = 0x0080;
constexpr uint16_t kMainFirstVolume = 0x0100;
constexpr uint16_t kMainCryptVersion = 0x0200;

// File and service block flags.
constexpr uint16_t kFileSplitBefore = 0x0001;
constexpr uint16_t kFileSplitAfter = 0x0002;
constexpr uint16_t kFileEncrypted = 0x0004;
constexpr uint16_t kFileComment = 0x0008;
constexpr uint16_t kFileSolid = 0x0010;
constexpr uint16_t kFileDirectoryMask = 0x00E0;
constexpr uint16_t kFileLargeSizes = 0x0100;
constexpr uint16_t kFileUnicodeName = 0x0200;
constexpr uint16_t kFileSalt = 0x0400;
constexpr uint16_t kFileVersioned = 0x0800;
constexpr uint16_t kFileExtendedTime = 0x1000;

// End block flags.
constexpr uint16_t kEndNextVolume = 0x0001;
constexpr uint16_t kEndDataCrc = 0x0002;
constexpr uint16_t kEndReservedSpace = 0x0004;
constexpr uint16_t kEndVolumeNumber = 0x0008;

// Host systems: 0 to 2 keep DOS-style attributes; a Unix host keeps its st_mode instead.
constexpr uint8_t kHostUnix = 3;

constexpr uint8_t kMethodStored = 0x30;

// The sub-flags of a "CMT" service block (its attributes field): the text is UTF-16LE.
constexpr uint32_t kCommentIsUtf16 = 0x0001;

// A parsed file block (0x74); a service block (0x7A) has the same layout.
struct FileHeader {
  uint16_t headerCrc;
  uint8_t blockType;
  uint16_t flags;
  uint16_t headerSize;
  uint32_t packedSize;
  uint32_t unpackedSize;
  uint8_t hostSystem;
  uint32_t dataCrc;
  uint32_t dosTime;
  uint8_t unpackVersion;
  uint8_t method;
  uint16_t nameLength;
  uint32_t attributes;
  uint32_t packedSizeHigh;
  uint32_t unpackedSizeHigh;
  char name[kNameSize];          // 8-bit, OEM code page as stored
  wchar16 wideName[kNameSize];   // empty without flag 0x0200
  uint8_t salt[8];
  TimeRecord mtime, ctime, atime, arctime;
  uint64_t totalPackedSize;
  uint64_t totalUnpackedSize;
  // The stored name did not fit the name buffers: `name` holds only its start.
  bool nameCut;
  // The entry's POSIX mode when a Unix host stored it, kept by NormalizeAttributes; otherwise 0.
  uint32_t posixMode;
};

struct SubHeader : FileHeader {
  DynArray<uint8_t> serviceData;
};
