// How the maker reports: the command line prints, tests capture.
#pragma once

#include "platform/Types.h"

class PackLog {
 public:
  virtual ~PackLog() = default;
  // A problem with one input or with the archive, one line without its line break.
  virtual void Error(const char* text) = 0;
  // Something worth knowing that is not a problem (an input left out on purpose).
  virtual void Note(const char* text) = 0;
  // Called as data is packed: bytes of input done out of the total, and the entry at hand.
  virtual void Progress(uint64_t done, uint64_t total, const char* name) = 0;
  // Asked between inputs and between chunks of data: true stops the run, and nothing is written.
  virtual bool Cancelled() { return false; }
  // Asked once, when the new archive is complete and about to take the old one's place: false
  // stops the run as Cancelled does. Once it has said true the run is past stopping: what it
  // does from there cannot be undone, so a later request to stop is not acted on.
  virtual bool Committing() { return !Cancelled(); }
};
