// Writes context-model blocks of the packed stream: the block start, symbols through the shared
// model and the carry-less range coder, and the escape sequences the unpacker acts on. It makes
// no choices; PpmEncoder decides what to send.
#pragma once

#include <cstdint>
#include <vector>

#include "codec/PpmContextModel.h"
#include "encode/PpmRangeEncoder.h"

class PpmBlockCoder {
 public:
  // What follows the escape byte.
  enum Escape : uint8_t {
    kNewBlock = 0,
    kLiteralEscape = 1,  // any of 1 and 6..255 means the escape byte itself
    kEndOfFile = 2,
    kFilter = 3,
    kMatch = 4,
    kRun = 5,
  };
  // Match and run limits of the escape sequences.
  static constexpr uint32_t kMinMatch = 32;
  static constexpr uint32_t kMaxMatch = 255 + 32;
  static constexpr uint32_t kMinMatchDistance = 2;
  static constexpr uint32_t kMaxMatchDistance = 0xFFFFFF + 2;
  static constexpr uint32_t kMinRun = 4;
  static constexpr uint32_t kMaxRun = 255 + 4;

  explicit PpmBlockCoder(std::vector<uint8_t>& out) : out_(out), coder_(out) {}

  // Whether `order` is one the block start can express: 2..16, then 19, 22, ... 64.
  static bool ValidOrder(int order);

  // Starts a block. With `reset` the model is built anew for `order` in a `megabytes` arena
  // (1..256; false when that memory cannot be had); otherwise it continues. A new escape byte
  // is announced when `escape` differs from the one in force.
  bool StartBlock(bool reset, int order, uint32_t megabytes, uint8_t escape);
  // A data byte, doubled into escape + kLiteralEscape when it is the escape byte.
  void Literal(uint8_t byte);
  // `length` (kMinMatch..kMaxMatch) bytes from `distance` back (kMinMatchDistance..).
  void Match(uint32_t distance, uint32_t length);
  // `length` (kMinRun..kMaxRun) copies of the last byte.
  void Run(uint32_t length);
  // A filter definition record as the unpacker reads it through the model.
  void Filter(uint8_t first, const uint8_t* record, uint32_t length);
  // Ends the file's data, or hands over to a new block header, and closes the block.
  void EndFile();
  void EndBlockForNewHeader();

  // A raw symbol through the model (tests send escape sequences of their own with it).
  void Symbol(uint8_t symbol);
  void Flush() { coder_.Flush(); }

  uint8_t EscapeByte() const { return escape_; }
  // The escape byte the unpacker holds: 2 after a non-solid start, the previous value when a
  // file is discarded.
  void SetEscapeInForce(uint8_t escape) { escape_ = escape; }
  bool HasModel() const { return started_; }
  PpmContextModel& Model() { return model_; }
  const PpmContextModel& Model() const { return model_; }

 private:
  std::vector<uint8_t>& out_;
  PpmRangeEncoder coder_;
  PpmContextModel model_;
  uint8_t escape_ = 2;
  bool started_ = false;
};
