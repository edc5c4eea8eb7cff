// Puts a new archive, complete under temporary names, in the place of the old one.
//
// One file takes the old one's name in one rename that replaces it: at every moment the name
// holds the old archive or the new one. A volume set cannot be swapped in one step, so the
// steps are written to the lock file's record first (written through to the disk), then done
// in an order that keeps a set readable wherever the names allow it:
//   1. aside:  only when the new set takes names of later parts of the old one: the old first
//              volume, then those parts, are renamed to NAME.TAG.old.zebtmp. From here until
//              step 2 ends there is no first volume under the name (a reader says it cannot
//              open it), never a first volume that leads into parts of the other set;
//   2. place:  the new parts take their names from the last to the first, so the first volume
//              appears last, when every part after it is there; the first replaces the old one
//              in one step when nothing was put aside;
//   3. remove: the parts put aside, then the old parts the new set has no use for (the old
//              first volume first), and the record is emptied.
// A step that fails undoes the ones before it, so the old set is back as it was. A run that
// ends part-way (killed, a power cut) leaves the record: the next run on the archive finishes
// the steps (every new part was complete before the record was written).
#pragma once

#include "platform/Memory.h"
#include "platform/Types.h"

class ArchiveLock;
class PackLog;
class TemporaryNames;

class ArchiveReplacement {
 public:
  // `lock` is held on the archive; `names` gives the run's names for parts put aside.
  ArchiveReplacement(ArchiveLock& lock, const TemporaryNames& names, PackLog& log);
  ~ArchiveReplacement();
  ArchiveReplacement(const ArchiveReplacement&) = delete;
  ArchiveReplacement& operator=(const ArchiveReplacement&) = delete;

  // The files of the archive or set being replaced, its first one first. The new files take
  // the permission bits of the first.
  void AddOld(const char* name);
  // A new file, complete and closed under `temporary`, and the name it takes; in volume order.
  void AddNew(const char* temporary, const char* final);

  enum class Outcome {
    kPlaced,  // the new archive is in place (old parts that could not be removed are warnings)
    kFailed,  // reported; the old archive is as it was, the temporary files are still there
    kStuck,   // reported; neither done nor undone: the record and the temporary files stay for
              // the next run to finish
  };
  Outcome Commit();
  // Old parts that stayed because they could not be removed; each was reported.
  uint32_t Warnings() const { return warnings_; }

  // Finishes a replacement that an earlier run left in the record of `lock`; true when there
  // was none or it is done now (with a note), false when it cannot be finished (reported).
  static bool FinishInterrupted(ArchiveLock& lock, PackLog& log);

 private:
  enum Kind : uint8_t { kAside = 1, kPlace = 2, kRemove = 3 };
  struct Step {
    Kind kind;
    char* from;
    char* to;  // empty for kRemove
  };

  void AddStep(Kind kind, const char* from, const char* to);
  bool Plan();
  bool WriteRecord();
  bool Undo(size_t done);
  void RemoveOld();
  bool LoadRecord(const DynArray<uint8_t>& record);
  bool RollForward();

  ArchiveLock& lock_;
  const TemporaryNames* names_;
  PackLog& log_;
  DynArray<char*> old_;
  DynArray<char*> temporary_;
  DynArray<char*> final_;
  DynArray<Step> steps_;
  uint32_t warnings_ = 0;
};
