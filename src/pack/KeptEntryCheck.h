// Checks the entries that `zeb a` copies as they are from an archive that is not solid. Each is
// decoded once, its data going nowhere, and its CRC compared: a mistyped password is refused at
// the first encrypted entry (nothing would open the new entries under it later), and entries
// damaged before the add are named instead of being passed on without a word. A damaged entry
// is still copied as it is: the add loses nothing that the old archive had.
#pragma once

#include "pack/KeptEntryDecoder.h"
#include "platform/Types.h"

struct ExistingEntry;
class PackLog;

class KeptEntryCheck {
 public:
  // `archivePath`, `password` and `log` must outlive the check.
  KeptEntryCheck(const char* archivePath, const char* password, PackLog& log);

  // kDecoded when the entry may be copied: sound, damaged (reported and counted), or of a kind
  // that cannot be decoded alone; otherwise the reason to refuse the run (a wrong password,
  // a break), not reported.
  KeptEntryDecoder::Result Check(const ExistingEntry& entry);
  uint32_t Damaged() const { return damaged_; }
  // The archive must be closed before the new one takes its name.
  void Close() { decoder_.Close(); }

 private:
  const char* archivePath_;
  PackLog& log_;
  KeptEntryDecoder decoder_;
  bool opened_ = false;
  uint32_t damaged_ = 0;
};
