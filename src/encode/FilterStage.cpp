#include "encode/FilterStage.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "codec/LittleEndian.h"
#include "encode/LzEncoderCore.h"

namespace {

// Call and jump instructions with a near 32-bit displacement: E8 or E9 followed by a value whose
// top byte is 00 or FF. Random bytes give about one in 30000; x86 code several in a thousand.
uint32_t NearBranches(const uint8_t* data, uint32_t size) {
  uint32_t count = 0;
  for (uint32_t i = 0; i + 5 <= size; i++) {
    if ((data[i] & 0xFE) == 0xE8 && (data[i + 4] == 0 || data[i + 4] == 0xFF)) count++;
  }
  return count;
}

// Order-0 entropy in bits per byte.
double Entropy(const uint32_t* counts, uint32_t total) {
  double bits = 0;
  for (int i = 0; i < 256; i++) {
    if (counts[i] == 0) continue;
    double p = double(counts[i]) / total;
    bits -= p * std::log2(p);
  }
  return bits;
}

}  // namespace

bool LooksLikeX86Executable(const uint8_t* start, size_t size) {
  if (size >= 0x40 && start[0] == 'M' && start[1] == 'Z') {
    uint32_t pe = Load32(start + 0x3C);
    if (pe + 6 <= size && std::memcmp(start + pe, "PE\0\0", 4) == 0) {
      uint32_t machine = start[pe + 4] | uint32_t(start[pe + 5]) << 8;
      return machine == 0x14C || machine == 0x8664;
    }
    return false;
  }
  if (size >= 20 && std::memcmp(start, "\x7F" "ELF", 4) == 0 && start[5] == 1) {
    uint32_t machine = start[18] | uint32_t(start[19]) << 8;
    return machine == 3 || machine == 62;
  }
  return false;
}

FilterChoice ChooseFilter(const uint8_t* block, uint32_t size, bool executable) {
  FilterChoice choice;
  if (size < 1024) return choice;
  uint32_t branches = NearBranches(block, size);
  // Executables hold data too; their code needs fewer branches to be worth the filter.
  if (branches * (executable ? 2000ull : 250ull) >= size * 2ull) {
    choice.kind = kFilterE8E9;
    return choice;
  }
  // Fixed-width records: bytes at the same place in neighbouring records differ little, so
  // the differences have a much smaller spread than the bytes themselves.
  uint32_t counts[256] = {};
  for (uint32_t i = 0; i < size; i++) counts[block[i]]++;
  const double plain = Entropy(counts, size);
  double best = plain;
  static const uint32_t kWidths[] = {1, 2, 3, 4, 6, 8, 12, 16, 20, 24, 32};
  for (uint32_t width : kWidths) {
    std::memset(counts, 0, sizeof(counts));
    for (uint32_t i = 0; i < width; i++) counts[block[i]]++;
    for (uint32_t i = width; i < size; i++) counts[uint8_t(block[i - width] - block[i])]++;
    double spread = Entropy(counts, size);
    if (spread < best) {
      best = spread;
      choice.channels = width;
    }
  }
  if (choice.channels != 0 && best < plain * 0.75 - 0.25) {
    choice.kind = kFilterDelta;
  } else {
    choice.channels = 0;
  }
  return choice;
}

void FilterStage::BeginFile(bool solid) {
  if (!solid) numbering_ = Numbering();
  beforeFile_ = numbering_;
  block_.clear();
  filePosition_ = 0;
  executable_ = false;
  media_ = MediaLayout();
  code_.clear();
}

void FilterStage::DiscardFile() {
  numbering_ = beforeFile_;
  block_.clear();
}

bool FilterStage::Write(const uint8_t* data, size_t size) {
  while (size > 0) {
    size_t take = kBlockSize - block_.size();
    if (take > size) take = size;
    block_.insert(block_.end(), data, data + take);
    data += take;
    size -= take;
    if (block_.size() == kBlockSize && !FlushBlock()) return false;
  }
  return true;
}

bool FilterStage::EndFile() { return block_.empty() || FlushBlock(); }

void FilterStage::Define(const FilterChoice& choice, uint32_t size) {
  FilterRecordFields fields;
  int& number = numbering_.numberOf[choice.kind];
  if (number < 0) {
    number = int(numbering_.count++);
    fields.code = &FilterBytecode(choice.kind);
  }
  fields.number = uint32_t(number);
  fields.blockLength = size;
  fields.registers = FilterRegistersFor(choice.kind, size, choice.channels, choice.redPosition);
  core_.DefineFilter(fields);
}

bool FilterStage::FlushMedia(uint32_t skip) {
  const uint32_t size = uint32_t(block_.size());
  if (skip > 0 && !core_.Write(block_.data(), skip)) return false;
  const uint8_t* data = block_.data() + skip;
  const uint32_t n = size - skip;
  // The filters' programs need a row and three more bytes (RGB) or a frame (Audio) in a block.
  FilterChoice choice;
  choice.kind = media_.kind;
  if (media_.kind == kFilterRgb && n >= media_.stride + 3) {
    choice.channels = media_.stride;
    // Pixels start at the data start and every three bytes on; their green byte is the second.
    choice.redPosition = uint32_t((media_.dataStart + 3 - (filePosition_ + skip) % 3) % 3);
    packed_ = ForwardRgb(data, n, choice.channels, choice.redPosition);
  } else if (media_.kind == kFilterAudio && n >= media_.channels) {
    choice.channels = media_.channels;
    packed_ = ForwardAudio(data, n, choice.channels);
  } else {
    return core_.Write(data, n);
  }
  Define(choice, n);
  return core_.Write(packed_.data(), n);
}

bool FilterStage::WritePiece(const uint8_t* data, uint32_t size, uint64_t position,
                             FilterChoice choice) {
  const uint8_t* out = data;
  // E8E9 needs five bytes, and a value without a preimage leaves its block unfiltered. The
  // unpacker sees the low 32 bits of the file position, and so does the transform.
  if (choice.kind == kFilterE8E9 && size >= 5) {
    packed_.assign(data, data + size);
    if (ForwardE8(packed_.data(), size, uint32_t(position), true)) {
      Define(choice, size);
      out = packed_.data();
    }
  } else if (choice.kind == kFilterDelta) {
    packed_ = ForwardDelta(data, size, choice.channels);
    Define(choice, size);
    out = packed_.data();
  }
  return core_.Write(out, size);
}

bool FilterStage::FlushExecutable() {
  const uint64_t end = filePosition_ + block_.size();
  bool ok = true;
  for (uint64_t at = filePosition_; at < end && ok;) {
    const FileRange* inside = nullptr;
    uint64_t pieceEnd = end;
    for (const FileRange& range : code_) {
      if (range.start <= at && at < range.end) {
        inside = &range;
        pieceEnd = std::min(end, range.end);
        break;
      }
      if (range.start > at) {
        pieceEnd = std::min(end, range.start);
        break;
      }
    }
    const uint8_t* data = block_.data() + (at - filePosition_);
    const uint32_t size = uint32_t(pieceEnd - at);
    FilterChoice choice;
    if (inside != nullptr) {
      choice.kind = kFilterE8E9;
    } else if (size >= 1024) {
      choice = ChooseFilter(data, size, false);
    }
    ok = WritePiece(data, size, at, choice);
    at = pieceEnd;
  }
  filePosition_ = end;
  block_.clear();
  return ok;
}

bool FilterStage::FlushBlock() {
  uint32_t size = uint32_t(block_.size());
  if (filePosition_ == 0) {
    executable_ = LooksLikeX86Executable(block_.data(), size);
    media_ = DetectMediaLayout(block_.data(), size);
    code_ = FindCodeSections(block_.data(), size);
  }
  if (!code_.empty()) return FlushExecutable();
  if (media_.kind != kFilterNone && filePosition_ + size > media_.dataStart &&
      filePosition_ < media_.dataEnd) {
    uint32_t skip =
        filePosition_ < media_.dataStart ? uint32_t(media_.dataStart - filePosition_) : 0;
    bool ok = FlushMedia(skip);
    filePosition_ += size;
    block_.clear();
    return ok;
  }
  FilterChoice choice = ChooseFilter(block_.data(), size, executable_);
  bool ok = WritePiece(block_.data(), size, filePosition_, choice);
  filePosition_ += size;
  block_.clear();
  return ok;
}
