/*
 * Packs test files through one encoder core and unpacks them through one engine, and makes
 * repeatable input for both. A sequence shares its core or engine from file to file, because a
 * solid file may refer back to earlier ones, so files must be unpacked in the order they were
 * packed. The generators depend on size and seed alone.
 */
#include "support/LzEncoderHarness.h"

#include <cstdio>
#include <string>

#include "support/MemoryIo.h"
#include "unpack/UnpackEngine.h"

std::vector<Bytes> UnpackSequence(const std::vector<Bytes>& packed, const std::vector<size_t>& sizes,
                                  const std::vector<bool>& solid) {
  MemoryIo io;
  io.maxChunk = 5000;  // odd refill sizes, as from a real pipe
  UnpackEngine engine(io);
  std::vector<Bytes> out;
  for (size_t i = 0; i < packed.size(); ++i) {
    io.SetPacked(packed[i]);
    // The sink appends, so without this a file's result would also hold the bytes of the files
    // before it.
    io.output.clear();
    engine.SetExpectedSize(sizes[i]);
    engine.Unpack(29, solid[i]);
    out.push_back(io.output);
  }
  return out;
}

Bytes UnpackOne(const Bytes& packed, size_t size) {
  return UnpackSequence({packed}, {size}, {false})[0];
}

std::vector<Bytes> PackSequence(LzEncoderCore& core, const std::vector<Bytes>& files,
                                const std::vector<bool>& solid, size_t piece) {
  std::vector<Bytes> packed(files.size());
  for (size_t i = 0; i < files.size(); ++i) {
    LzVectorOutput out(packed[i]);
    // A refusal anywhere gives an empty list, not the files packed so far.
    if (!core.BeginFile(solid[i], out)) return {};
    const Bytes& f = files[i];
    // With `piece` 0 the step is the whole file; for an empty file it is 0, but the loop below
    // then never runs.
    size_t step = piece == 0 ? f.size() : piece;
    for (size_t at = 0; at < f.size(); at += step) {
      // The last piece takes what is left: 10 bytes in pieces of 4 go as 4, 4 and 2.
      size_t n = f.size() - at < step ? f.size() - at : step;
      if (!core.Write(f.data() + at, n)) return {};
    }
    if (!core.EndFile()) return {};
  }
  return packed;
}

Bytes RandomBytes(size_t size, uint32_t seed) {
  Bytes b(size);
  // Seed 0 starts at 1, since a xorshift state of zero would stay zero.
  uint64_t x = seed * 0x9E3779B97F4A7C15ull + 1;
  for (size_t i = 0; i < size; ++i) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    b[i] = static_cast<uint8_t>(x >> 24);
  }
  return b;
}

Bytes EnglishLikeText(size_t size, uint32_t seed) {
  static const char* const kWords[] = {
      "the", "of", "and", "to", "in", "a", "is", "that", "for", "it", "as", "was", "with", "be",
      "by", "on", "not", "he", "this", "are", "or", "his", "from", "at", "which", "but", "have",
      "an", "had", "they", "you", "were", "their", "one", "all", "we", "can", "her", "has",
      "there", "been", "if", "more", "when", "will", "would", "who", "so", "no", "archive",
      "window", "distance", "table", "symbol", "length", "packed", "stream", "folder",
      "extraction", "volume", "header", "setup", "program", "installer", "destination"};
  const size_t wordCount = sizeof(kWords) / sizeof(kWords[0]);
  Bytes b;
  b.reserve(size + 16);
  uint64_t x = seed * 0x2545F4914F6CDD1Dull + 7;
  auto next = [&x]() {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    return x;
  };
  bool capital = true;
  while (b.size() < size) {
    // Skewed word choice, like real text: frequent words are short and common.
    uint64_t r = next();
    // The product of two draws leans towards the front of the list: draws 10 and 20 of 65 words
    // give 200 / 65 = 3, "to".
    size_t w = static_cast<size_t>((r % wordCount) * ((r >> 32) % wordCount) / wordCount);
    std::string word = kWords[w];
    if (capital) word[0] = static_cast<char>(word[0] - 'a' + 'A');
    capital = false;
    b.insert(b.end(), word.begin(), word.end());
    uint64_t p = next() % 100;
    if (p < 8) {
      b.push_back('.');
      capital = true;
      if (p < 2) b.push_back('\n');
    } else if (p < 14) {
      b.push_back(',');
    }
    b.push_back(' ');
  }
  // The loop overshoots by part of a word or its punctuation; this cuts to the exact size.
  b.resize(size);
  return b;
}
