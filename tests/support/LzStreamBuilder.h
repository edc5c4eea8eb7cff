// Test-side writer of LZ-packed streams: an MSB-first bit writer, canonical code building, and a
// builder that turns a sequence of literals, matches and block/file boundaries into the packed
// bytes of one or more entries of a (possibly solid) stream.
//
// Beside the bytes, every entry carries the output its items mean, computed by a small model of
// the symbols' meaning (a plain history of produced bytes) that shares nothing with the decoder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

class StreamBitWriter {
 public:
  // The low `bits` bits of `value`, most significant first; bits 0..32.
  void Put(uint32_t value, int bits);
  // Pads with zero bits to the next byte boundary.
  void AlignToByte();
  size_t BitCount() const { return bytes_.size() * 8 + size_t(pending_); }
  // The bytes written, padded to a whole byte; the writer starts over.
  std::vector<uint8_t> Take();

 private:
  std::vector<uint8_t> bytes_;
  uint32_t accumulator_ = 0;
  int pending_ = 0;
};

// Code lengths of at most `maxLength` bits for the given symbol frequencies (0 = unused). A single
// used symbol gets length 1.
std::vector<uint8_t> LimitedCodeLengths(const std::vector<uint64_t>& frequencies, int maxLength);
// The canonical codes for a set of lengths: ordered by length, then by symbol, counting up from 0.
std::vector<uint32_t> CanonicalCodes(const std::vector<uint8_t>& lengths);

struct HeaderOptions {
  // Bit 14: the lengths are sent as differences to the previous block's.
  bool delta = false;
  // Send repeated and zero lengths with the run codes 16..19 (otherwise one code per length).
  bool useRuns = true;
  // Position (0..403) and length to use instead of the computed one; for tables with unused
  // codes. Only symbols that are not emitted in the block should be forced.
  std::vector<std::pair<int, uint8_t>> forcedLengths;
};

class LzStreamBuilder {
 public:
  struct File {
    std::vector<uint8_t> packed;
    std::vector<uint8_t> expected;
    bool solid;
  };

  // Starts an entry; the decoder expects a block header unless the entry is solid and the previous
  // one ended without announcing new tables, and the builder writes one exactly then.
  void BeginFile(bool solid, const HeaderOptions& header = {});
  void Literal(uint8_t value);
  void Literals(const void* data, size_t size);
  // A match with a new distance (1..0x400000) of `length` bytes, including the bonus bytes the
  // distance earns. `repeatLowDigit` sends the "same low digit as before" code; while that code's
  // repeat count lasts, long matches must use the previous low digit anyway.
  void Match(uint32_t length, uint32_t distance, bool repeatLowDigit = false);
  // Reuses distance number k (0..3) with length 2..257.
  void RepeatMatch(int k, uint32_t length);
  // Repeats the last match.
  void LastMatch();
  // A two-byte match with distance 1..256.
  void ShortMatch(uint32_t distance);
  // A main-table symbol whose meaning the model does not follow (e.g. a filter definition).
  void RawSymbol(uint32_t mainSymbol);
  // Bits the model does not follow, after padding to a byte boundary if asked (for headers the
  // decoder should reject, such as a context-model block).
  void RawBits(uint32_t value, int bits, bool alignFirst = false);
  // A filter definition: main symbol 257, the flags byte, the length fields and the record. The
  // model does not run filters; tests state the output they expect themselves.
  void FilterDefinition(uint8_t first, const std::vector<uint8_t>& record);
  // Ends the block and starts a new one with fresh tables in the same entry.
  void NewTables(const HeaderOptions& header = {});
  // Ends the entry; `newTablesForNext` makes the next solid entry begin with a block header.
  void EndFile(bool newTablesForNext = false);
  // Every entry begun so far, with its packed bytes and its expected output.
  std::vector<File> Finish();

  // The decoder state the builder mirrors.
  uint32_t PrevLowDigit() const { return prevLowDigit_; }
  int LowDigitRepeatLeft() const { return lowDigitRepeat_; }
  // The last four match distances, most recent first (0 where there was none).
  const uint32_t* RepeatDistances() const { return repDist_; }
  // Bytes produced since the last non-solid entry began.
  size_t StreamSize() const { return history_.size(); }

 private:
  enum class EventKind : uint8_t { Symbol, Bits, Align, Header, FileEnd };
  enum Table : uint8_t { kMain, kDistance, kLowDistance, kRepeatLength, kTableCount };
  struct Event {
    EventKind kind;
    uint8_t table;
    uint8_t bits;
    uint32_t value;  // symbol, bit field or header number
  };

  void AddSymbol(Table table, uint32_t symbol);
  void AddBits(uint32_t value, int bits);
  void StartBlock(const HeaderOptions& header);
  void EncodePendingBlock();
  void WriteHeader(const HeaderOptions& options, const std::vector<uint64_t>* frequencies);
  void Produce(uint8_t value);
  void Copy(uint32_t length, uint32_t distance);
  void PushDistance(uint32_t distance);

  // Events of the block not yet written and its header's options.
  std::vector<Event> events_;
  bool blockOpen_ = false;
  bool fileOpen_ = false;
  HeaderOptions blockHeader_;
  // Encoder side.
  StreamBitWriter writer_;
  uint8_t prevLengths_[404] = {};
  bool tablesValid_ = false;
  size_t filesWritten_ = 0;
  int lowDigitRepeat_ = 0;
  uint32_t prevLowDigit_ = 0;
  // Model side.
  std::vector<uint8_t> history_;
  size_t fileStart_ = 0;
  uint32_t repDist_[4] = {};
  uint32_t lastLength_ = 0, lastDistance_ = 0;
  std::vector<File> files_;
};

// Decodes the entries in order with one fresh engine (each with its expected size), handing the
// packed bytes out at most `maxChunk` at a time; the output of each entry.
std::vector<std::vector<uint8_t>> UnpackEntries(const std::vector<LzStreamBuilder::File>& files,
                                                int version = 29, size_t maxChunk = SIZE_MAX);
