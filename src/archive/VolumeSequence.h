// The switch from one volume of a multi-volume archive to the next, and the names of the first
// volume of a set.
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
