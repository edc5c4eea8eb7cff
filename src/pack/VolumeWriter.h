// The files an archive is written into: one archive, or a volume set, optionally behind a
// self-extracting module. Every file is written under a temporary name of its own, and written
// through to the disk when it is complete; ArchiveReplacement then gives the files their names,
// so a failed run leaves nothing half-written.
#pragma once

#include "pack/HeaderCrypt.h"
#include "platform/Memory.h"
#include "platform/Types.h"

// Names of the output files, derived with the same AdvanceVolumeName the reader follows.
class OutputNaming {
 public:
  // `archivePath` as the user gave it. Without an extension it gets ".exe" for a
  // self-extracting file, ".zeb" otherwise. New-style volumes are named stem.part1.ext, and the
  // reader's naming carries them on as stem.part2.zeb, ...; old-style ones continue with the
  // extension: name.zeb (or .exe), name.z00, name.z01, ...
  bool Init(const char* archivePath, bool selfExtracting, bool volumes, bool newNaming);
  const char* FirstName() const { return first_; }
  // The first volume's final name once the set is complete: new-style numbers get leading zeros
  // when there are ten volumes or more, so the parts list in order (name.part01.zeb, ...). The
  // reader counts such a digit group up in place, so it finds every later part.
  void FinalFirstName(uint32_t volumeCount, char* out) const;
  // Replaces `name` (1024 bytes) by the name of the volume after it.
  void Advance(char* name) const;
  // Whether `path` names a file this archive will write (any volume, or a temporary file of
  // ours), so the input walk can leave it out.
  bool IsOwnOutput(const char* path) const;
  // Whether `path` is the archive's lock file, which the walk leaves out without a word.
  bool IsLockFile(const char* path) const;
  const char* LockName() const { return lock_; }

 private:
  char first_[kNameSize] = {};
  char firstFull_[kNameSize] = {};
  char stemName_[kNameSize] = {};  // new naming: the name part before ".part1"
  char base_[kNameSize] = {};      // new naming: the path before ".part1"
  char ext_[kNameSize] = {};       // the first volume's extension with its dot
  char lock_[kNameSize] = {};      // the lock file beside the archive
  char lockFull_[kNameSize] = {};
  bool volumes_ = false;
  bool newNaming_ = false;
};

class PackLog;
class TemporaryNames;

class VolumeWriter {
 public:
  VolumeWriter() = default;
  ~VolumeWriter();  // aborts unless the files were placed or kept
  VolumeWriter(const VolumeWriter&) = delete;
  VolumeWriter& operator=(const VolumeWriter&) = delete;

  // Opens the first file and writes `prefix` (the module, may be empty), the marker and the main
  // block. `volumeSize` 0 means one file of any size; otherwise no volume's archive part (marker
  // to end block; the module is not counted) exceeds it. `mainFlags` is completed here with the
  // volume bits. End blocks are framed through `sealer`. Files are named through `names`; every
  // write first asks `log` whether to stop, and stops as a failed write does.
  bool Begin(const OutputNaming& naming, const TemporaryNames& names, const DynArray<uint8_t>& prefix,
             uint64_t volumeSize, uint16_t mainFlags, uint8_t cryptVersion,
             const HeaderSealer& sealer, PackLog& log);

  // Bytes the current volume can still take before its end block.
  uint64_t Room() const;
  // True while nothing but the marker and main block is in the current volume.
  bool AtVolumeStart() const { return used_ == startUsed_; }
  bool IsMultiVolume() const { return volumeSize_ != 0; }

  bool Write(const void* data, size_t size);
  // Offset in the current file, for a later Patch.
  int64_t Position() const { return position_; }
  // Overwrites bytes written earlier in the current file.
  bool Patch(int64_t offset, const void* data, size_t size);

  // Ends the current volume (its end block announces the next) and starts the next one.
  bool NextVolume();
  // Ends the last volume; every file is complete on the disk under its temporary name, and
  // the final names are known.
  bool Finish();
  // The files took their final names (or must stay for a later run to place them): they are no
  // longer removed.
  void Placed() { finished_ = true; }
  // Closes and deletes every file of this archive written so far.
  void Abort();

  uint32_t VolumeCount() const { return static_cast<uint32_t>(temps_.Size()); }
  // A volume's final name, once Finish has succeeded, and the temporary one it is written under.
  const char* FinalName(uint32_t i) const { return finals_[i]; }
  const char* TemporaryName(uint32_t i) const { return temps_[i]; }
  uint64_t TotalBytes() const { return totalBytes_; }
  // The name of the file that failed, for messages.
  const char* CurrentName() const { return current_; }

 private:
  bool OpenVolume(bool first);
  bool StartVolume(bool first);
  bool RawWrite(const void* data, size_t size);
  bool WriteEnd(bool more);
  bool CloseCurrent(bool complete);

  const OutputNaming* naming_ = nullptr;
  const TemporaryNames* names_ = nullptr;
  PackLog* log_ = nullptr;
  const HeaderSealer* sealer_ = nullptr;
  uint64_t volumeSize_ = 0;
  uint16_t mainFlags_ = 0;
  uint8_t cryptVersion_ = 0;
  intptr_t handle_ = -1;
  int64_t position_ = 0;
  uint64_t used_ = 0;       // archive bytes in the current volume
  uint64_t startUsed_ = 0;  // of which the marker and main block
  uint64_t totalBytes_ = 0;
  size_t endSize_ = 0;      // on-disk size of an end block
  char current_[kNameSize] = {};
  DynArray<char*> finals_;  // final names, one per volume
  DynArray<char*> temps_;   // temporary names, one per volume created
  bool finished_ = false;
};
