// The run's log as every thread of a run reaches it. Packing on several threads, the writer
// reports on the calling thread while the workers report progress and ask whether to stop on
// theirs; a log (the console's progress line, a test's record) takes one call at a time.
#pragma once

#include <mutex>

#include "pack/PackLog.h"

class SerialPackLog : public PackLog {
 public:
  explicit SerialPackLog(PackLog& log) : log_(log) {}

  void Error(const char* text) override {
    std::lock_guard<std::mutex> lock(mutex_);
    log_.Error(text);
  }
  void Note(const char* text) override {
    std::lock_guard<std::mutex> lock(mutex_);
    log_.Note(text);
  }
  void Progress(uint64_t done, uint64_t total, const char* name) override {
    std::lock_guard<std::mutex> lock(mutex_);
    log_.Progress(done, total, name);
  }
  bool Cancelled() override {
    std::lock_guard<std::mutex> lock(mutex_);
    return log_.Cancelled();
  }
  bool Committing() override {
    std::lock_guard<std::mutex> lock(mutex_);
    return log_.Committing();
  }

 private:
  PackLog& log_;
  std::mutex mutex_;
};
