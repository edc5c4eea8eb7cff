#include "BackgroundWriter.h"

#include <cstring>
#include <new>
#include <system_error>

#ifndef _WIN32
#include <signal.h>
#endif

#include "platform/DiskFile.h"

namespace {

BackgroundWriter* current = nullptr;

// One direct write, which asks and reports as the run's writes do.
bool WriteDirectly(DiskFile& file, const uint8_t* data, size_t count) {
  while (count > 0) {
    const uint32_t piece = count > 0x40000000u ? 0x40000000u : static_cast<uint32_t>(count);
    if (!file.Write(data, piece)) return false;
    data += piece;
    count -= piece;
  }
  return true;
}

}  // namespace

BackgroundWriter::BackgroundWriter(size_t bufferSize, int buffers)
    : bufferSize_(bufferSize),
      bufferCount_(buffers < 1 ? 1 : buffers > kMaxBuffers ? kMaxBuffers : buffers),
      previousFailures_(Failures()),
      failures_(previousFailures_, std::this_thread::get_id()) {
  // Address space only: the pages come when a large file first fills them. Without a single
  // buffer the writer takes no file, and the run writes them all itself.
  for (int i = 0; i < bufferCount_; ++i) {
    buffers_[i].bytes.reset(new (std::nothrow) uint8_t[bufferSize_]);
    if (buffers_[i].bytes != nullptr) free_[freeCount_++] = i;
  }
  usableBuffers_ = freeCount_;
  SetFailureHook(&failures_);
  current = this;
  // A fatal exit closes and deletes the unfinished file: the thread must have let go of it.
  DiskFile::SetBeforeCloseAll(AbandonCurrent);
}

BackgroundWriter::~BackgroundWriter() {
  Abandon();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    quit_ = true;
  }
  workCame_.notify_all();
  if (thread_.joinable()) thread_.join();
  DiskFile::SetBeforeCloseAll(nullptr);
  current = nullptr;
  SetFailureHook(&previousFailures_);
}

void BackgroundWriter::AbandonCurrent() {
  if (current != nullptr) current->Abandon();
}

bool BackgroundWriter::Write(DiskFile& file, const uint8_t* data, size_t count) {
  while (count > 0) {
    if (filling_ < 0 && !TakeFree()) return false;
    Buffer& buffer = buffers_[filling_];
    buffer.file = &file;
    const size_t room = bufferSize_ - buffer.size;
    const size_t piece = count < room ? count : room;
    std::memcpy(buffer.bytes.get() + buffer.size, data, piece);
    buffer.size += piece;
    data += piece;
    count -= piece;
    if (buffer.size == bufferSize_ && !HandOver()) return false;
  }
  return true;
}

bool BackgroundWriter::Flush(DiskFile&) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (filling_ >= 0 && buffers_[filling_].size > 0) {
    if (queued_ == 0 && !failed_) {
      // Nothing ahead of it: a file that fits one buffer costs no hand-over, and the thread
      // stays idle.
      lock.unlock();
      Buffer& buffer = buffers_[filling_];
      const bool written = WriteDirectly(*buffer.file, buffer.bytes.get(), buffer.size);
      buffer.size = 0;
      return written;
    }
    lock.unlock();
    if (!HandOver()) return false;
    lock.lock();
  }
  for (;;) {
    if (failed_) {
      if (!SettleFailure(lock)) return false;
      continue;
    }
    if (queued_ == 0) return true;
    workDone_.wait(lock);
  }
}

void BackgroundWriter::Abandon() {
  std::unique_lock<std::mutex> lock(mutex_);
  abandoning_ = true;
  workDone_.wait(lock, [this] { return !writing_; });
  DropQueued();
  failed_ = false;
  abandoning_ = false;
  if (filling_ >= 0) buffers_[filling_].size = 0;
}

bool BackgroundWriter::TakeFree() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    if (failed_) {
      if (!SettleFailure(lock)) return false;
      continue;
    }
    if (freeCount_ > 0) {
      filling_ = free_[--freeCount_];
      buffers_[filling_].size = 0;
      return true;
    }
    workDone_.wait(lock);
  }
}

bool BackgroundWriter::HandOver() {
  const int handed = filling_;
  filling_ = -1;
  if (!thread_.joinable()) {
    try {
#ifndef _WIN32
      // Interrupts are the run's thread's to take: a signal that reached this one would leave a
      // wait of the run (a question on the terminal) uninterrupted.
      sigset_t all, before;
      sigfillset(&all);
      pthread_sigmask(SIG_SETMASK, &all, &before);
      thread_ = std::thread([this] { Run(); });
      pthread_sigmask(SIG_SETMASK, &before, nullptr);
#else
      thread_ = std::thread([this] { Run(); });
#endif
    } catch (const std::system_error&) {
#ifndef _WIN32
      sigset_t none;
      sigemptyset(&none);
      pthread_sigmask(SIG_SETMASK, &none, nullptr);
#endif
    }
    if (!thread_.joinable()) {
      // No thread to be had: this buffer, and every later one, is written here.
      Buffer& buffer = buffers_[handed];
      const bool written = WriteDirectly(*buffer.file, buffer.bytes.get(), buffer.size);
      buffer.size = 0;
      filling_ = handed;
      return written;
    }
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    queue_[(queueHead_ + queued_) % kMaxBuffers] = handed;
    ++queued_;
    ++handedOver_;
  }
  workCame_.notify_one();
  return true;
}

bool BackgroundWriter::SettleFailure(std::unique_lock<std::mutex>& lock) {
  // The thread waits while failed_ is set: the file and the buffer are this thread's now.
  Buffer& buffer = buffers_[queue_[queueHead_]];
  const uint32_t written = failedWritten_;
  lock.unlock();
  const bool again = buffer.file->AfterFailedWrite(written, static_cast<uint32_t>(buffer.size));
  lock.lock();
  failed_ = false;
  if (again) {
    workCame_.notify_one();
    return true;
  }
  DropQueued();
  if (filling_ >= 0) buffers_[filling_].size = 0;
  return false;
}

void BackgroundWriter::DropQueued() {
  while (queued_ > 0) {
    free_[freeCount_++] = queue_[queueHead_];
    queueHead_ = (queueHead_ + 1) % kMaxBuffers;
    --queued_;
  }
}

void BackgroundWriter::Run() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    workCame_.wait(lock, [this] { return quit_ || (queued_ > 0 && !failed_ && !abandoning_); });
    if (quit_) return;
    Buffer& buffer = buffers_[queue_[queueHead_]];
    writing_ = true;
    lock.unlock();
    uint32_t written = 0;
    const bool ok = buffer.file->TryWrite(buffer.bytes.get(), static_cast<uint32_t>(buffer.size), &written);
    lock.lock();
    writing_ = false;
    if (ok) {
      buffer.size = 0;
      free_[freeCount_++] = queue_[queueHead_];
      queueHead_ = (queueHead_ + 1) % kMaxBuffers;
      --queued_;
    } else {
      failed_ = true;
      failedWritten_ = written;
    }
    workDone_.notify_all();
  }
}
