// How the unpacked bytes of an entry reach its file on disk. Without one, the data pipe writes
// every chunk itself, as the decoder hands it over (the module). A program with a thread to spare
// gives the run one that writes on that thread, so that the decoder goes on with the next block
// while the previous one reaches the disk (the command-line tool). Decoding stays on the run's
// thread either way, and so does every report: a writer hands a failed write back to be told
// there, once, under the file's name.
#pragma once

#include "platform/Types.h"

class DiskFile;

class FileWriter {
 public:
  // Whether the data of an entry of `size` unpacked bytes goes through the writer; the run writes
  // a smaller one itself, sparing it a copy that would gain nothing.
  virtual bool Takes(uint64_t size) const = 0;
  // Takes `count` bytes for the end of `file`, written now or later, in order. False once a write
  // of the file has failed and been reported: the entry's data stops.
  virtual bool Write(DiskFile& file, const uint8_t* data, size_t count) = 0;
  // Returns when every byte taken for `file` is in it, so that it can be finished (ended, timed,
  // closed); false when a write failed, reported as Write's.
  virtual bool Flush(DiskFile& file) = 0;
  // A failure ends the run: what was taken and not yet written is dropped, and no write is under
  // way when it returns, so the unfinished file can be closed and deleted.
  virtual void Abandon() = 0;

 protected:
  ~FileWriter() = default;
};
