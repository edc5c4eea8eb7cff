// Writes the unpacker fuzz target's seed corpus: a few small valid streams from the test-side
// stream builder, in the target's input layout; and, given a second folder, the filter machine
// target's: the maker's bytecode with blocks, and definition records.
//
//   make_unpack_corpus <folder> [<filter folder>]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "encode/FilterBytecode.h"
#include "encode/FilterTransforms.h"
#include "encode/PpmBlockCoder.h"
#include "encode/PpmEncoder.h"
#include "support/LzStreamBuilder.h"

namespace {

// Any open or short write ends the whole process with status 1, so callers have nothing to check.
// Neither this nor the caller creates a folder, so it must exist beforehand.
void WriteBytes(const std::string& path, const std::vector<uint8_t>& input) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr || std::fwrite(input.data(), 1, input.size(), file) != input.size()) {
    std::perror(path.c_str());
    std::exit(1);
  }
  std::fclose(file);
}

// Bytecode seeds (interpreted and recognised) and record seeds for each kind the maker writes.
void WriteFilterSeeds(const std::string& folder, std::mt19937& random) {
  for (StandardFilterKind kind : {kFilterE8, kFilterE8E9, kFilterDelta}) {
    const std::vector<uint8_t>& code = FilterBytecode(kind);
    for (uint8_t mode : {0, 2}) {
      // The target takes bit 1 of the mode byte as recognition, so 0 interprets the bytecode and 2
      // lets it be recognised. The length's high byte is fixed at 0, so the layout holds only for
      // code shorter than 256 bytes.
      std::vector<uint8_t> input = {mode, uint8_t(code.size()), 0};
      input.insert(input.end(), code.begin(), code.end());
      // Every seventh byte is 0xE8, which gives the E8 kinds something to convert among the random
      // bytes.
      for (int i = 0; i < 300; i++) input.push_back(uint8_t(i % 7 == 0 ? 0xE8 : random()));
      input[3 + code.size()] = 3;  // R0: channels
      WriteBytes(folder + "/code-" + std::to_string(kind) + "-" + std::to_string(mode), input);
    }
    FilterRecordFields fields;
    fields.blockLength = 200;
    fields.registers = FilterRegistersFor(kind, 200, 2);
    fields.code = &code;
    uint8_t first;
    std::vector<uint8_t> record;
    WriteFilterRecord(fields, first, record);
    // Bit 0 selects record mode. The three position bytes are little-endian, so 00 10 00 puts the
    // window position at 0x1000; the record must follow them directly.
    std::vector<uint8_t> input = {1, first, 0x00, 0x10, 0x00};
    input.insert(input.end(), record.begin(), record.end());
    WriteBytes(folder + "/record-" + std::to_string(kind), input);
  }
}

// Packs one to four entries behind a three-byte header. The count minus one has just two bits, so
// an empty or longer list would spill into the solid and version bits. Three entries, the last two
// solid, with version 36 give 2 | 4 | 8 | 0x20 = 0x2E.
void Write(const std::string& folder, const char* name, int version,
           const std::vector<LzStreamBuilder::File>& files) {
  uint8_t flags = uint8_t(files.size() - 1);
  size_t largest = 0;
  for (size_t k = 0; k < files.size(); k++) {
    if (k > 0 && files[k].solid) flags |= uint8_t(4 << (k - 1));
    largest = std::max(largest, files[k].expected.size());
  }
  if (version == 36) flags |= 0x20;
  // The header has one size for all entries, so it comes from the largest, rounded up so that no
  // entry is cut short: 1000 bytes become 63 units, or 1008 bytes. Two bytes hold at most 65535
  // units.
  size_t units = (largest + 15) / 16;
  std::vector<uint8_t> input = {flags, uint8_t(units), uint8_t(units >> 8)};
  for (size_t k = 0; k < files.size(); k++) {
    const std::vector<uint8_t>& packed = files[k].packed;
    // The last entry gets no length because the target gives it all remaining bytes. The others
    // must pack to less than 64 KiB to fit the two-byte length.
    if (k + 1 < files.size()) {
      input.push_back(uint8_t(packed.size()));
      input.push_back(uint8_t(packed.size() >> 8));
    }
    input.insert(input.end(), packed.begin(), packed.end());
  }
  std::string path = folder + "/" + name;
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr || std::fwrite(input.data(), 1, input.size(), file) != input.size()) {
    std::perror(path.c_str());
    std::exit(1);
  }
  std::fclose(file);
}

// Appends `items` random operations. Once 64 bytes exist and the fourth repeat distance is set,
// about 1/3 are words, 1/6 repeat matches, 1/10 short matches and 2/5 ordinary matches.
void Text(LzStreamBuilder& builder, std::mt19937& random, int items) {
  const char* words[] = {"zeb ", "window ", "match ", "literal ", "table ", "block "};
  for (int i = 0; i < items; i++) {
    // Starting with words alone guarantees 64 bytes of history, so the short match distances of 1
    // to 64 below stay inside the stream and the modulo by its size never divides by zero.
    if (builder.StreamSize() < 64 || random() % 3 == 0) {
      const char* word = words[random() % 6];
      builder.Literals(word, std::strlen(word));
    } else if (random() % 4 == 0 && builder.RepeatDistances()[3] != 0) {
      builder.RepeatMatch(int(random() % 4), 2 + random() % 20);
    } else if (random() % 5 == 0) {
      builder.ShortMatch(1 + random() % 64);
    } else {
      builder.Match(3 + random() % 30, 1 + random() % uint32_t(builder.StreamSize()));
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: make_unpack_corpus <folder> [<filter folder>]\n");
    return 2;
  }
  std::string folder = argv[1];
  // One generator with a fixed seed feeds all the blocks below in turn, so adding or removing a
  // draw in one changes the content of the later seeds too.
  std::mt19937 random(1);
  {
    LzStreamBuilder builder;
    builder.BeginFile(false);
    Text(builder, random, 150);
    builder.LastMatch();
    builder.EndFile();
    Write(folder, "single-entry", 29, builder.Finish());
  }
  {
    LzStreamBuilder builder;
    builder.BeginFile(false);
    Text(builder, random, 80);
    builder.EndFile(false);
    builder.BeginFile(true);
    Text(builder, random, 80);
    builder.EndFile(true);
    builder.BeginFile(true, {true, true, {}});
    Text(builder, random, 80);
    builder.EndFile();
    Write(folder, "solid-three", 36, builder.Finish());
  }
  {
    LzStreamBuilder builder;
    builder.BeginFile(false, {false, false, {}});
    Text(builder, random, 60);
    builder.NewTables({true, true, {}});
    Text(builder, random, 60);
    builder.NewTables({false, true, {}});
    Text(builder, random, 60);
    builder.EndFile();
    Write(folder, "three-blocks", 29, builder.Finish());
  }
  {
    LzStreamBuilder builder;
    builder.BeginFile(false);
    Text(builder, random, 40);
    while (builder.StreamSize() < 3000) builder.Match(200, 1 + random() % 200);
    builder.Match(40, 2000 + 5);
    builder.Match(40, 2000 + 5 - 16, true);
    // The distances run from 1013 to 1253 in steps of 16, so each leaves 5 when divided by 16,
    // just as 2005 and 1989 above do.
    for (int i = 0; i < 16; i++) builder.Match(10 + i, 1013 + 16 * i);
    builder.Match(12, 0x2000 + 9);
    builder.EndFile();
    Write(folder, "low-digit-repeat", 29, builder.Finish());
  }
  {
    LzStreamBuilder builder;
    builder.BeginFile(false);
    Text(builder, random, 20);
    builder.RawSymbol(257);  // a filter definition
    builder.EndFile();
    builder.BeginFile(false);
    builder.Literals("ppm", 3);
    builder.RawSymbol(256);
    builder.RawBits(1, 1);
    builder.RawBits(0xA5, 8, true);  // a context-model block header
    builder.EndFile();
    Write(folder, "unsupported-blocks", 29, builder.Finish());
  }
  {
    // Filtered blocks: E8E9 code and Delta records, with the bytes the reader should undo.
    LzStreamBuilder builder;
    builder.BeginFile(false);
    Text(builder, random, 20);
    for (StandardFilterKind kind : {kFilterE8E9, kFilterDelta}) {
      FilterRecordFields fields;
      fields.number = kind == kFilterE8E9 ? 0 : 1;
      // This length, the one given to FilterRegistersFor and the count of literals after the
      // definition must agree, so that the filter covers exactly those 300 bytes.
      fields.blockLength = 300;
      fields.registers = FilterRegistersFor(kind, 300, 4);
      fields.code = &FilterBytecode(kind);
      uint8_t first;
      std::vector<uint8_t> record;
      WriteFilterRecord(fields, first, record);
      builder.FilterDefinition(first, record);
      for (int i = 0; i < 300; i++) builder.Literal(uint8_t(i % 9 == 0 ? 0xE8 : i));
    }
    builder.EndFile();
    Write(folder, "filters", 29, builder.Finish());
  }
  {
    // Context-model entries: a solid pair in the smallest arena, with runs, matches and an
    // escape byte of its own.
    PpmOptions options;
    options.order = 4;
    options.megabytes = 1;
    options.minMatch = 32;
    options.minRun = 4;
    // The encoder lives outside the loop because the second entry is solid and continues from the
    // first one's model.
    PpmEncoder encoder(options);
    std::vector<LzStreamBuilder::File> files(2);
    for (size_t k = 0; k < files.size(); k++) {
      LzStreamBuilder builder;
      builder.BeginFile(false);
      Text(builder, random, 120);
      builder.EndFile();
      // The builder serves only as a text generator here: its packed stream is dropped and the
      // encoder packs the unpacked bytes instead.
      std::vector<uint8_t> text = builder.Finish()[0].expected;
      text.insert(text.end(), 40, 'z');
      // The 100 bytes are copied out first, since inserting a vector's own range into itself is
      // not allowed. The repeat is longer than minMatch, as the 40 z's are longer than minRun.
      std::vector<uint8_t> copy(text.begin(), text.begin() + 100);
      text.insert(text.end(), copy.begin(), copy.end());
      files[k].expected = text;
      files[k].solid = k > 0;
      if (!encoder.Encode(text.data(), text.size(), k > 0, files[k].packed)) return 1;
    }
    Write(folder, "ppm-solid", 29, files);
  }
  {
    // A context-model block handing over to LZ and back within one entry.
    std::vector<uint8_t> packed;
    PpmBlockCoder coder(packed);
    coder.StartBlock(true, 6, 1, 2);
    for (char c : std::string("context model, then LZ, then the model again ")) coder.Literal(uint8_t(c));
    coder.EndBlockForNewHeader();
    LzStreamBuilder builder;
    builder.BeginFile(false);
    Text(builder, random, 30);
    builder.RawSymbol(256);
    builder.RawBits(1, 1);
    // The model continues in a block after the LZ one; the coder appends it to `packed`, from
    // where it moves into the LZ stream's bits.
    size_t mark = packed.size();
    coder.StartBlock(false, 6, 1, 2);
    for (char c : std::string("and back")) coder.Literal(uint8_t(c));
    coder.EndFile();
    std::vector<uint8_t> rest(packed.begin() + long(mark), packed.end());
    // Leaves just the first model block in `packed`, which goes in front of the LZ stream below.
    // The entry then reads model, LZ, model.
    packed.resize(mark);
    for (size_t i = 0; i < rest.size(); i++) builder.RawBits(rest[i], 8, i == 0);
    builder.EndFile();
    LzStreamBuilder::File file = builder.Finish()[0];
    file.packed.insert(file.packed.begin(), packed.begin(), packed.end());
    // The builder counted only its own output. The two model texts add 45 and 8 bytes, 53 in all,
    // which the extra 64 cover.
    file.expected.resize(file.expected.size() + 64);  // only its size matters here
    Write(folder, "ppm-lz-ppm", 29, {file});
  }
  // Runs last, so asking for the filter seeds leaves the random draws behind the unpacker seeds
  // unchanged.
  if (argc == 3) WriteFilterSeeds(argv[2], random);
  return 0;
}
