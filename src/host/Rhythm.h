// Spaces out work that a person can only see so often: redrawing a progress bar or a log, or
// looking at the window's message queue, more than a screen shows in a second is time taken from
// the extraction and given to nobody.
#pragma once

#include "platform/Types.h"

// Milliseconds between two refreshes of what the window shows during a run: 25 a second, about
// what a screen can show, and well within the tenth of a second in which a pressed Cancel must
// be noticed.
constexpr uint32_t kRefreshInterval = 40;

class Rhythm {
 public:
  explicit Rhythm(uint32_t intervalMs) : interval_(intervalMs) {}

  // True for the first call and then for the first call at least the interval after the last
  // true one; `now` is a millisecond tick count that may wrap around.
  bool Due(uint32_t now) {
    if (started_ && now - last_ < interval_) return false;
    started_ = true;
    last_ = now;
    return true;
  }
  // The next call is due whenever it comes.
  void Restart() { started_ = false; }

 private:
  uint32_t interval_;
  uint32_t last_ = 0;
  bool started_ = false;
};
