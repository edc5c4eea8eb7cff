#include "encode/LzEncoder.h"

#include <new>

#include "encode/LzEncoderCore.h"

LzEncoder::LzEncoder(int level)
    : level_(level < kMinLevel ? kMinLevel : level > kMaxLevel ? kMaxLevel : level) {}

LzEncoder::~LzEncoder() { delete core_; }

bool LzEncoder::BeginFile(bool solid, LzOutput& out) {
  if (core_ == nullptr) {
    core_ = new (std::nothrow) LzEncoderCore(LevelConfig(level_));
    if (core_ == nullptr) return false;
  }
  return core_->BeginFile(solid, out);
}

bool LzEncoder::Write(const uint8_t* data, size_t size) {
  return core_ != nullptr && core_->Write(data, size);
}

bool LzEncoder::EndFile() { return core_ != nullptr && core_->EndFile(); }

void LzEncoder::DiscardFile() {
  if (core_ != nullptr) core_->DiscardFile();
}

bool LzEncoder::Encode(const uint8_t* data, size_t size, bool solid, std::vector<uint8_t>& out) {
  LzVectorOutput sink(out);
  return BeginFile(solid, sink) && Write(data, size) && EndFile();
}
