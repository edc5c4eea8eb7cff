// The names of the files a run of the maker writes beside the archive before it takes their
// contents as the archive: NAME.TAG.zebtmp for a new volume, NAME.TAG.KIND.zebtmp for the
// others. TAG is drawn at random once per run, so no two runs and no file of the user's share a
// name, and every such file is created new: a run never opens, truncates or removes a file it
// did not create.
#pragma once

#include "platform/Types.h"

constexpr const char* kTemporarySuffix = ".zebtmp";

// A seam for tests that must block a temporary file by its name: every run from now on uses
// `tag` (8 characters; null: a random one again).
void FixTemporaryTag(const char* tag);

class TemporaryNames {
 public:
  // Draws the run's tag; false when the system has no random source.
  bool Init();
  // `base` followed by the tag, the kind (null: none) and the suffix; false when that is longer
  // than a name may be.
  bool Make(const char* base, const char* kind, char* out, size_t capacity) const;

 private:
  char tag_[9] = {};
};
