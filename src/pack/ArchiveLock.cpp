#include "pack/ArchiveLock.h"

#include "pack/PackLog.h"
#include "platform/Crc32.h"
#include "platform/FaultInjection.h"
#include "platform/FileSystem.h"
#include "platform/OsBackend.h"
#include "platform/Paths.h"
#include "platform/Strings.h"

namespace {

// A record is framed as magic, length, bytes, CRC-32: a record cut short by a crash while it
// was written does not pass, and what it would have described never began.
constexpr char kMagic[8] = {'Z', 'E', 'B', 'L', 'O', 'C', 'K', '1'};
constexpr size_t kFrame = sizeof kMagic + 4 + 4;
// Far more than any record of ours: names of a few thousand volumes.
constexpr int64_t kLargestRecord = 64 << 20;
constexpr uint32_t kPauseMilliseconds = 100;

uint32_t Get32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

void Put32(uint8_t* p, uint32_t value) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(value >> (8 * i));
}

uint32_t RecordCrc(const uint8_t* data, size_t size) { return ~Crc32(0xFFFFFFFFu, data, size); }

void Report(PackLog& log, const char* format, const char* name) {
  char text[2 * kNameSize];
  Format(text, sizeof text, format, name);
  log.Error(text);
}

}  // namespace

bool ArchiveLock::NameFor(const char* archivePath, char* out, size_t capacity) {
  char base[kNameSize];
  if (StrLen(archivePath) >= sizeof base) return false;
  StrCopy(base, archivePath);
  char* name = NamePart(base);
  char* dot = Extension(name);
  if (dot != nullptr && dot != name) *dot = 0;
  // name.part12 -> name: every numbering of the set's volumes shares the lock.
  char* part = FindLastCharMb(name, '.');
  if (part != nullptr && part != name && CompareNoCaseN(part, ".part", 5) == 0 && IsDigit(part[5])) {
    const char* digits = part + 5;
    while (IsDigit(static_cast<unsigned char>(*digits))) ++digits;
    if (*digits == 0) *part = 0;
  }
  if (name[0] == 0) return false;
  return Format(out, capacity, "%s.zeblock", base) < static_cast<int>(capacity) - 1;
}

ArchiveLock::~ArchiveLock() {
  if (handle_ != os::kInvalid) os::CloseLockFile(handle_, name_, !holdsRecord_);
}

ArchiveLock::Result ArchiveLock::Acquire(const char* lockName, PackLog& log) {
  StrCopyN(name_, lockName, kNameSize - 1);
  bool noted = false;
  for (;;) {
    handle_ = os::OpenLockFile(name_);
    if (handle_ == os::kInvalid) return Result::kCannotCreate;
    int taken = os::TryLockFile(handle_);
    while (taken == 0) {
      if (!noted) {
        char text[2 * kNameSize];
        Format(text, sizeof text, "Waiting for another zeb a to finish with this archive (it holds %s)",
               name_);
        log.Note(text);
        noted = true;
      }
      if (log.Cancelled()) {
        os::CloseLockFile(handle_, name_, false);
        handle_ = os::kInvalid;
        return Result::kCancelled;
      }
      PauseOrAct(kPauseMilliseconds);
      taken = os::TryLockFile(handle_);
    }
    if (taken == -2) {
      // Refusing would leave such archives unchangeable; the record still works without a lock.
      char text[2 * kNameSize];
      Format(text, sizeof text, "The file system of %s keeps no locks: another zeb a on this archive "
             "at the same time would go unnoticed", name_);
      log.Note(text);
      break;
    }
    if (taken < 0) {
      Report(log, "Cannot lock %s: nothing added", name_);
      os::CloseLockFile(handle_, name_, false);
      handle_ = os::kInvalid;
      return Result::kFailed;
    }
    // The run this one waited for may have removed the file meanwhile: only a lock on the file
    // that is under the name now keeps a third run out.
    FileIdentity held, named;
    if (!os::IdentityOfHandle(handle_, &held) || !os::IdentityOfName(name_, nullptr, &named) ||
        held == named) {
      break;
    }
    os::CloseLockFile(handle_, name_, false);
    handle_ = os::kInvalid;
  }
  return ReadRecord(log) ? Result::kLocked : Result::kFailed;
}

bool ArchiveLock::ReadRecord(PackLog& log) {
  record_.Clear();
  int64_t length = 0;
  if (!os::SeekFile(handle_, 0, 2, &length) || !os::SeekFile(handle_, 0, 0, nullptr)) {
    Report(log, "Cannot read the lock file %s: nothing added", name_);
    return false;
  }
  if (length == 0) return true;
  DynArray<uint8_t> bytes;
  bytes.Resize(static_cast<size_t>(length < kLargestRecord ? length : kLargestRecord));
  size_t got = 0;
  while (got < bytes.Size()) {
    int read = os::ReadFile(handle_, bytes.Data() + got, static_cast<int>(bytes.Size() - got));
    if (read <= 0) break;
    got += static_cast<size_t>(read);
  }
  // Anything but a record of ours, or the start of one, is somebody's file: it is neither
  // changed nor removed.
  const size_t compared = got < sizeof kMagic ? got : sizeof kMagic;
  if (length > kLargestRecord || MemEqual(bytes.Data(), kMagic, compared) != 0) {
    Report(log, "%s is not a lock file of zeb: it is left as it is; move it away to add to the archive",
           name_);
    holdsRecord_ = true;
    return false;
  }
  if (got >= kFrame) {
    const uint32_t size = Get32(bytes.Data() + sizeof kMagic);
    if (size <= got - kFrame && Get32(bytes.Data() + sizeof kMagic + 4 + size) ==
                                    RecordCrc(bytes.Data(), sizeof kMagic + 4 + size)) {
      record_.Resize(size);
      MemCopy(record_.Data(), bytes.Data() + sizeof kMagic + 4, size);
      holdsRecord_ = true;
    }
  }
  return true;
}

bool ArchiveLock::WriteRecord(const uint8_t* data, size_t size) {
  DynArray<uint8_t> framed;
  framed.Resize(kFrame + size);
  MemCopy(framed.Data(), kMagic, sizeof kMagic);
  Put32(framed.Data() + sizeof kMagic, static_cast<uint32_t>(size));
  if (size > 0) MemCopy(framed.Data() + sizeof kMagic + 4, data, size);
  Put32(framed.Data() + sizeof kMagic + 4 + size, RecordCrc(framed.Data(), sizeof kMagic + 4 + size));
  holdsRecord_ = true;
  uint32_t written = 0;
  return os::SeekFile(handle_, 0, 0, nullptr) &&
         os::WriteFile(handle_, framed.Data(), static_cast<uint32_t>(framed.Size()), &written) &&
         os::SetEndOfFile(handle_) && os::FlushFile(handle_);
}

bool ArchiveLock::ClearRecord() {
  record_.Clear();
  if (!os::SeekFile(handle_, 0, 0, nullptr) || !os::SetEndOfFile(handle_) || !os::FlushFile(handle_)) {
    return false;
  }
  holdsRecord_ = false;
  return true;
}
