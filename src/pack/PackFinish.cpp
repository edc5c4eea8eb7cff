// The finish of a run: the archive completed, and put in the old one's place in one step (the
// old archive's or set's files go once the new ones have their names).
#include "pack/PackJob.h"

#include "pack/ArchiveReplacement.h"
#include "platform/FileSystem.h"

int PackJob::Finish() {
  // Windows renames nothing over a file that is still open.
  existing_.Close();

  if (!writer_.Finish()) {
    WriteFailed();
    return kPackFailed;
  }
  // The last moment a break stops the run; after it the new archive takes the old one's place.
  if (!log_.Committing()) return Cancel();
  int placed = PutInPlace();
  if (placed != kPackOk) return placed;
  summary_.volumes = writer_.VolumeCount();
  summary_.bytesOut = writer_.TotalBytes() - module_.Size();
  if (keptDamaged_ > 0) return kPackKeptDamaged;
  return problems_ > 0 ? kPackInputsLeftOut : kPackOk;
}

// The new files take their names, and the old archive's (or set's) files go once they have:
// parts the new set does not write over (fewer volumes, or numbers of another width).
int PackJob::PutInPlace() {
  ArchiveReplacement replacement(lock_, temporary_, log_);
  for (size_t i = 0; i < existing_.VolumeCount(); ++i) replacement.AddOld(existing_.VolumeName(i));
  // An archive made anew (-ow) was not read, but its file is replaced all the same.
  if (existing_.VolumeCount() == 0 && Exists(existingPath_, nullptr)) replacement.AddOld(existingPath_);
  for (uint32_t v = 0; v < writer_.VolumeCount(); ++v) {
    replacement.AddNew(writer_.TemporaryName(v), writer_.FinalName(v));
  }
  ArchiveReplacement::Outcome outcome = replacement.Commit();
  if (outcome == ArchiveReplacement::Outcome::kFailed) return kPackFailed;
  // Placed, or left for the next run to place: either way the files are no longer the writer's.
  writer_.Placed();
  if (outcome == ArchiveReplacement::Outcome::kStuck) return kPackFailed;
  problems_ += replacement.Warnings();
  return kPackOk;
}
