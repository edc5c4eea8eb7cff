// The byte path of one entry through the unpacker: packed bytes from the entry reader (or any
// PackedSource) in, unpacked bytes out to the output file, a memory buffer or nowhere (a test,
// or a solid entry decoded only to carry the stream on), with their CRC-32 kept on the way. What
// the pipe's owner wants to hear as the bytes pass, and whether it wants them stopped, reaches
// the pipe through PipeControl.
#pragma once

#include "platform/Memory.h"
#include "platform/Types.h"
#include "unpack/PackedIo.h"

class DiskFile;
class EntryReader;
class FileWriter;

// The owner's side of a pipe: told after every read of packed bytes and every write of unpacked
// ones, which it may stop (a break, a failure that ends the run). Called that often, so it must
// be cheap.
class PipeControl {
 public:
  // False stops the entry's data: the pipe hands out no more input and writes nothing more.
  virtual bool AfterRead() = 0;
  virtual bool AfterWrite() = 0;

 protected:
  ~PipeControl() = default;
};

// The engine's control of an extraction: the application shows how far the reading of the current
// volume has come, and the engine's break check of long loops decides on a stop.
class ApplicationControl : public PipeControl {
 public:
  // Progress follows `reader` from now on; null shows none.
  void ShowProgressOf(EntryReader* reader) { progressOf_ = reader; }
  bool AfterRead() override;
  bool AfterWrite() override;

 private:
  EntryReader* progressOf_ = nullptr;
};

class DataPipe : public PackedIo {
 public:
  explicit DataPipe(PipeControl& control) : control_(control) {}
  DataPipe(const DataPipe&) = delete;
  DataPipe& operator=(const DataPipe&) = delete;

  // Starts an entry: packed bytes come from `source`, unpacked ones go to `target`, or nowhere
  // when it is null. `keepCrc` false leaves the CRC alone (a solid entry decoded only to carry
  // the stream on).
  void Start(PackedSource& source, DiskFile* target, bool keepCrc = true);
  // After Start: the unpacked bytes are appended to `buffer` instead, up to `limit` bytes in all;
  // a chunk that would pass the limit is dropped whole. The buffer grows with what arrives, never
  // with what a header declares: a damaged or hostile size costs no memory.
  void KeepInMemory(DynArray<uint8_t>* buffer, uint64_t limit) {
    memoryTarget_ = buffer;
    memoryLimit_ = limit;
  }

  // The file targets of later Starts are written through `writer` (null: directly).
  void WriteThrough(FileWriter* writer) { writer_ = writer; }

  int ReadPacked(uint8_t* buffer, int count) override;
  void WriteUnpacked(const uint8_t* buffer, size_t count) override;
  // The copy loop of stored entries: reads the whole packed data, writes at most `size` bytes.
  // `secret` wipes the buffer afterwards (decrypted data).
  void CopyStored(uint64_t size, bool secret);

  // The CRC-32 of the unpacked bytes so far.
  uint32_t Crc() const { return ~outputCrc_; }
  uint64_t Written() const { return written_; }
  // The data was stopped: a write failed, or the control asked for it.
  bool Stopped() const { return stopped_; }

 private:
  PipeControl& control_;
  PackedSource* source_ = nullptr;
  DiskFile* target_ = nullptr;
  FileWriter* writer_ = nullptr;
  DynArray<uint8_t>* memoryTarget_ = nullptr;
  uint64_t memoryLimit_ = 0;
  bool keepCrc_ = true;
  bool stopped_ = true;  // until the first Start there is no entry
  uint64_t written_ = 0;
  uint32_t outputCrc_ = 0xFFFFFFFFu;
};

// Size of the one buffer the stored copy works with: large enough that the read and write
// system calls cost little beside the copy itself, small enough to stay in the processor's
// outer cache between the read, the write and the CRC.
constexpr int kStoredCopyBuffer = 0x100000;
