// The archive that `zeb a` adds to: its entries, where each lies in the file, and what the new
// archive must keep of it. Entries that stay are later copied as they are (header and packed
// data, and the service blocks that follow them), except in a solid archive: there each entry
// continues the stream of the ones before it, so its data is decoded and packed again, and only
// its service blocks are copied. A self-extracting file keeps the module in front of the archive.
#pragma once

#include "platform/DiskFile.h"
#include "platform/Memory.h"
#include "platform/TimeRecord.h"
#include "platform/Types.h"

class PackLog;
class VolumeWriter;

struct ExistingEntry {
  wchar16* name;       // as stored, '\'-separated
  bool isDirectory;
  uint64_t size;
  FileTime modified;   // 0 when unknown
  int64_t start;       // the entry's first byte in the file
  int64_t servicesStart;  // after its header and data: where its service blocks begin
  int64_t end;         // after its data and the service blocks that belong to it
  // What an entry packed again keeps of its header.
  uint8_t hostSystem;
  uint32_t attributes;
  TimeRecord mtime;
  // What the checks of an entry copied as it is need to know.
  uint16_t flags;
  uint8_t method;
};

class ExistingArchive {
 public:
  ExistingArchive() = default;
  ~ExistingArchive();
  ExistingArchive(const ExistingArchive&) = delete;
  ExistingArchive& operator=(const ExistingArchive&) = delete;

  // Reads the archive at `path`. `password` opens encrypted headers and is required for archives
  // that hold encrypted entries; `encryptHeaders` is what the caller wants for the new archive.
  // Anything that cannot be added to is reported to `log` with the reason, and false returned:
  // a later volume of a set, a missing or wrong password, a damaged archive.
  bool Read(const char* path, const char* password, bool encryptHeaders, PackLog& log);

  size_t Count() const { return entries_.Size(); }
  const ExistingEntry& operator[](size_t i) const { return entries_[i]; }
  bool HeadersEncrypted() const { return headersEncrypted_; }
  uint8_t CryptVersion() const { return cryptVersion_; }
  bool IsSolid() const { return solid_; }
  // The level the files were packed with (the highest of their methods: 0 when every one is
  // stored), or -1 when there is no file to tell.
  int Level() const { return level_; }
  // The bytes in front of the archive (a self-extracting module); 0 for a plain archive.
  int64_t PrefixSize() const { return prefixSize_; }
  bool ReadPrefix(DynArray<uint8_t>& out);
  // A volume set is written anew: every entry is decoded and packed again into volumes of the
  // first one's size, and the old parts the new set does not replace are removed.
  bool IsVolumeSet() const { return volumeSet_; }
  bool NewNumbering() const { return newNumbering_; }
  int64_t FirstVolumeSize() const { return firstVolumeSize_; }
  size_t VolumeCount() const { return volumeNames_.Size(); }
  const char* VolumeName(size_t i) const { return volumeNames_[i].text; }
  // Whether entries must be decoded and packed again rather than copied.
  bool RepacksEntries() const { return solid_ || volumeSet_; }
  // The comment's service block, or an empty range.
  int64_t CommentStart() const { return commentStart_; }
  int64_t CommentEnd() const { return commentEnd_; }

  // Copies bytes [start, end) of the archive to `writer`.
  enum class Copy { kDone, kReadFailed, kWriteFailed };
  Copy CopyTo(int64_t start, int64_t end, VolumeWriter& writer);
  // Whether an archive was read and is open for copying.
  bool IsOpen() const { return file_.IsOpen(); }
  void Close() { file_.Close(); }

 private:
  bool Refuse(PackLog& log, const char* format, const char* path);

  DiskFile file_;
  DynArray<ExistingEntry> entries_;
  bool headersEncrypted_ = false;
  uint8_t cryptVersion_ = 0;
  bool solid_ = false;
  int level_ = -1;
  int64_t prefixSize_ = 0;
  bool volumeSet_ = false;
  bool newNumbering_ = false;
  int64_t firstVolumeSize_ = 0;
  struct StoredVolumeName {
    char text[kNameSize];
  };
  void AddVolumeName(const char* name);
  DynArray<StoredVolumeName> volumeNames_;
  int64_t commentStart_ = 0;
  int64_t commentEnd_ = 0;
};
