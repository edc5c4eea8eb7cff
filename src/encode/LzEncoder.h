// The LZ compressor of the maker: turns file data into the packed stream of unpack version 29
// (Huffman-coded LZ blocks over a 4 MiB window) that UnpackEngine reads back.
//
// The interface streams: the caller feeds a file's bytes in pieces of any size and receives
// packed bytes through an LzOutput as blocks are finished, so files of any size need only the
// window's worth of memory. A whole file in memory can go through Encode().
//
// One encoder lives for a whole archive, like the unpacker lives for a whole extraction run: in
// a solid archive each file continues the previous file's stream (window, code tables, repeat
// distances), exactly as the unpacker carries them from one solid entry to the next.
//
// Order of calls per file: BeginFile, Write (any number of times), EndFile. When the container
// decides to store a file instead of using its packed bytes, it calls DiscardFile right after
// EndFile; the encoder then forgets that file so the next solid file refers only to what the
// unpacker will actually hold.
//
// Nothing throws out of this interface. Running out of memory or a refusing LzOutput makes the
// calls return false; the encoder then refuses to continue that stream until the failed file is
// discarded (DiscardFile) or a non-solid BeginFile starts a new one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Receives the packed bytes of the current file in order.
class LzOutput {
 public:
  virtual ~LzOutput() = default;
  // Returns false when the bytes cannot be taken (e.g. a write error); encoding then stops.
  virtual bool WritePacked(const uint8_t* data, size_t size) = 0;
};

// LzOutput that appends to a vector.
class LzVectorOutput : public LzOutput {
 public:
  explicit LzVectorOutput(std::vector<uint8_t>& target) : target_(target) {}
  bool WritePacked(const uint8_t* data, size_t size) override {
    target_.insert(target_.end(), data, data + size);
    return true;
  }

 private:
  std::vector<uint8_t>& target_;
};

class LzEncoderCore;
class FilterStage;

class LzEncoder {
 public:
  static constexpr int kMinLevel = 1;  // fastest
  static constexpr int kMaxLevel = 5;  // smallest
  // The unpack version the produced stream needs.
  static constexpr int kUnpackVersion = 29;

  // `level` 1..5 trades speed for ratio; values outside are clamped. The large buffers are
  // allocated on the first BeginFile: about 30 MiB at levels 1 to 3, 45 MiB at 4 and 5.
  explicit LzEncoder(int level);
  ~LzEncoder();
  LzEncoder(const LzEncoder&) = delete;
  LzEncoder& operator=(const LzEncoder&) = delete;

  int Level() const { return level_; }
  // Lets standard filters (x86 code, fixed-width records) transform blocks that they make
  // smaller. Takes effect at the next non-solid BeginFile; off by default.
  void SetFilters(bool on) { filtersWanted_ = on; }

  // Starts a file whose packed bytes go to `out` (which must outlive EndFile). With `solid`
  // false the stream starts afresh (the unpacker's non-solid reset); with `solid` true it
  // continues the previous file. Returns false when memory cannot be had.
  bool BeginFile(bool solid, LzOutput& out);
  // Adds the next `size` bytes of the file.
  bool Write(const uint8_t* data, size_t size);
  // Codes what remains and the end-of-file marker, and pads the stream to a whole byte.
  bool EndFile();
  // Forgets the file just ended or failed (the container stored it instead, or dropped it).
  // The next solid file then starts from the stream state before that file, without matches
  // into earlier data.
  void DiscardFile();

  // Compresses one whole file: BeginFile + Write + EndFile, appending to `out`.
  bool Encode(const uint8_t* data, size_t size, bool solid, std::vector<uint8_t>& out);

 private:
  int level_;
  bool filtersWanted_ = false;
  LzEncoderCore* core_ = nullptr;
  FilterStage* filters_ = nullptr;  // null while filters are off
};
