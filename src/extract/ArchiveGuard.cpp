#include "extract/ArchiveGuard.h"

#include "archive/Archive.h"
#include "platform/FileSystem.h"
#include "platform/OsBackend.h"
#include "platform/Paths.h"
#include "platform/Strings.h"

namespace {

// Far more volumes than any set has; the walk ends at the first missing name anyway.
constexpr int kVolumeLimit = 100000;

}  // namespace

void ArchiveGuard::Watch(const Archive* archive, const char* firstName, const wchar16* firstNameW) {
  archive_ = archive;
  StrCopyN(firstName_, firstName != nullptr ? firstName : "", kNameSize - 1);
  firstName_[kNameSize - 1] = 0;
  firstNameW_[0] = 0;
  if (firstNameW != nullptr) {
    StrCopyNW(firstNameW_, firstNameW, kNameSize - 1);
    firstNameW_[kNameSize - 1] = 0;
  }
}

bool ArchiveGuard::Protects(const char* name8, const wchar16* name16) const {
  if (archive_ == nullptr) return false;
  FileIdentity target;
  if (!os::IdentityOfName(name8, name16, &target)) return false;
  FileIdentity current;
  if (archive_->Identity(&current) && current == target)
    return true;
  FileIdentity first;
  if (os::IdentityOfName(firstName_, firstNameW_[0] != 0 ? firstNameW_ : nullptr, &first) &&
      first == target)
    return true;
  if (!archive_->IsVolume()) return false;
  // Volumes already read are the user's archive as much as the one being read.
  const bool oldStyle = (archive_->MainFlags() & kMainNewNumbering) == 0;
  char volume[kNameSize];
  StrCopy(volume, firstName_);
  for (int i = 0; i < kVolumeLimit; ++i) {
    AdvanceVolumeName(volume, oldStyle);
    FileIdentity next;
    if (!os::IdentityOfName(volume, nullptr, &next)) return false;
    if (next == target) return true;
  }
  return false;
}
