// The switch from one volume of a multi-volume archive to the next, and the walk over an
// archive's blocks that crosses volumes.
#pragma once

#include "platform/Types.h"

class Archive;

// What the next volume holds for the entry part that ended the previous one.
struct VolumeContinuation {
  bool endedByEndBlock = false;  // the previous volume ended with an end block
  bool continues = false;        // the next volume holds the entry's next part
  bool splitAfter = false;       // and that part continues in a further volume
  int64_t packedSize = 0;        // packed bytes of that part
};

// Closes the current volume, opens the next one (asking the user when it is not where its name
// says), checks it, logs the switch and positions the archive on the continuation block, whose
// part is described in `continuation` when given. On failure the previous volume is open again
// at its old position and the result is false.
bool SwitchToNextVolume(Archive& archive, VolumeContinuation* continuation = nullptr);

// The names the first volume of the set holding `name` (any of its volumes) may have, the likelier
// first; returns how many were written to `first` (0 when the name carries no volume number).
// Numbered volumes ("x.part3.zeb", `newNaming`) give the counter 1 at its own width ("x.part01.zeb"
// for "x.part07.zeb") and unpadded; older names ("x.z02") give the ".zeb" name.
constexpr size_t kFirstVolumeNames = 2;
size_t FirstVolumeNames(const char* name, bool newNaming, char (*first)[kNameSize]);

// Reads an archive's blocks in order across its volumes. A volume ends at an end block that
// announces the next one, or without an end block after an entry that continues in the next
// volume and was not read to its end.
class VolumeWalk {
 public:
  explicit VolumeWalk(Archive& archive) : archive_(archive) {}

  // The header size of the next block, or 0 at the end of the archive or of the set (a missing
  // volume is reported and counted as a warning). `entryContinues`: the last entry handed out
  // continues in the next volume and its data was not read there.
  size_t Next(bool entryContinues);
  // True when the last Next() crossed into a new volume.
  bool Switched() const { return switched_; }

 private:
  Archive& archive_;
  bool switched_ = false;
};
