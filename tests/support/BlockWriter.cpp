/*
 * Builds archive blocks in one growing byte vector. A block header starts as seven zero bytes,
 * gets its fields appended, and is closed by FinishHead, which has to come last because size and
 * checksum depend on the finished bytes. File, Service, End, Unknown and Header pass through Emit,
 * which encrypts the header once a header password is set and then appends the data. Marker, Main,
 * Raw and Prefix append directly and so stay in the clear. The caller decides the block order;
 * nothing here enforces it.
 */
#include "support/BlockWriter.h"

#include <cstdio>
#include <map>
#include <stdexcept>

#include "support/TestCrypto.h"

namespace zebtest {
namespace {

void Put1(Bytes& out, uint8_t v) { out.push_back(v); }
// Low byte first whatever the host's byte order: 0x1234 is stored as 34 12. Put4 relies on this
// for its two halves.
void Put2(Bytes& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
void Put4(Bytes& out, uint32_t v) {
  Put2(out, static_cast<uint16_t>(v));
  Put2(out, static_cast<uint16_t>(v >> 16));
}
void Append(Bytes& out, const Bytes& more) { out.insert(out.end(), more.begin(), more.end()); }
// Overwrites two bytes that must already exist; it never grows the vector.
void Set2(Bytes& out, size_t at, uint16_t v) {
  out[at] = static_cast<uint8_t>(v);
  out[at + 1] = static_cast<uint8_t>(v >> 8);
}

// Fills in type, flags, size and checksum of a header whose first 7 bytes are reserved for them.
// The checksum covers bytes 2 to `checksumEnd` (0: the whole header).
void FinishHead(Bytes& header, uint8_t type, uint16_t flags, std::optional<uint16_t> size,
                std::optional<uint16_t> crc, bool corrupt, size_t checksumEnd = 0) {
  header[2] = type;
  Set2(header, 3, flags);
  Set2(header, 5, size ? *size : static_cast<uint16_t>(header.size()));
  size_t end = checksumEnd != 0 ? checksumEnd : header.size();
  // Bytes 0 and 1 hold the checksum itself, so the sum starts at byte 2, after type, flags and
  // size are in place. A 13-byte header with checksumEnd 0 has 11 bytes covered.
  uint16_t value = crc ? *crc : HeaderChecksumOf(header.data() + 2, end - 2);
  // Applies to an explicit checksum too; 0xFFFF wraps to 0.
  if (corrupt) value = static_cast<uint16_t>(value + 1);
  Set2(header, 0, value);
}

}  // namespace

Bytes ToBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

uint32_t Crc32Of(const uint8_t* data, size_t size) {
  static uint32_t table[256];
  // Entry 0 is legitimately zero, but entry 1 is not once the table is filled, so it doubles as
  // the "already built" mark.
  if (table[1] == 0) {
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
      table[i] = c;
    }
  }
  uint32_t crc = 0xFFFFFFFFu;
  for (size_t i = 0; i < size; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
  // Empty input leaves the start value untouched, so its CRC is 0.
  return ~crc;
}

uint16_t HeaderChecksumOf(const uint8_t* data, size_t size) {
  return static_cast<uint16_t>(Crc32Of(data, size) & 0xFFFF);
}

ExtendedTime ExtendedTime::Encode(const ExtendedTimeField (&fields)[4]) {
  ExtendedTime result;
  for (int i = 0; i < 4; ++i) {
    const ExtendedTimeField& f = fields[i];
    if (!f.present) continue;
    // One nibble per time: 8 for present, 4 for the extra second, the low two bits for the byte
    // count. A present time with addSecond and three remainder bytes gives 15; as field 0 it lands
    // in the top nibble, 0xF000.
    unsigned mode = 8 | (f.addSecond ? 4 : 0) | (static_cast<unsigned>(f.remainderBytes) & 3);
    result.timeFlags = static_cast<uint16_t>(result.timeFlags | (mode << ((3 - i) * 4)));
    if (i > 0) Put4(result.body, f.dosTime);
    // Byte j of n carries bits (j + 3 - n) * 8 of the remainder.
    for (int j = 0; j < f.remainderBytes; ++j) {
      // With n = 2 the shifts are 8 and 16, so remainder 0x123456 is stored as 34 12 and its
      // lowest byte is dropped.
      Put1(result.body, static_cast<uint8_t>(f.remainder >> ((j + 3 - f.remainderBytes) * 8)));
    }
  }
  return result;
}

std::string ToUtf8(const std::u16string& wide) {
  std::string out;
  for (size_t i = 0; i < wide.size(); ++i) {
    uint32_t c = wide[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < wide.size()) {
      // A surrogate pair becomes one code point and must be well formed: D83D DE00 gives 0x10000 +
      // 0xF400 + 0x200 = 0x1F600, written below as four bytes.
      c = 0x10000 + ((c - 0xD800) << 10) + (wide[i + 1] - 0xDC00);
      ++i;
    }
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// Cuts `wide` greedily into operations first and packs them afterwards, because the flag byte of a
// group of four stands before the operands of all four.
Bytes EncodeCompactName(const std::string& name8, const std::u16string& wide) {
  // The high byte shared by most non-Latin-1 units.
  std::map<unsigned, int> highCounts;
  for (char16_t c : wide) {
    if (c >= 0x100) ++highCounts[c >> 8];
  }
  unsigned high = 0;
  int best = 0;
  for (const auto& [value, count] : highCounts) {
    // The map runs in ascending order and the comparison is strict, so on a tie the smaller high
    // byte wins. Without any unit above 0xFF, `high` stays 0.
    if (count > best) {
      best = count;
      high = value;
    }
  }
  auto n8 = [&](size_t k) -> unsigned { return k < name8.size() ? static_cast<uint8_t>(name8[k]) : 0; };

  struct Op {
    unsigned kind;
    Bytes operands;
  };
  std::vector<Op> ops;
  size_t k = 0;
  while (k < wide.size()) {
    // A run copied from the 8-bit name.
    size_t run = 0;
    // The length is stored as run - 2 in seven bits, so 129 (stored as 127) is the longest run and
    // bit 0x80 stays free to mark the corrected form. A zero in the 8-bit name ends the run.
    while (k + run < wide.size() && k + run < name8.size() && run < 129 && n8(k + run) != 0 &&
           wide[k + run] == n8(k + run)) {
      ++run;
    }
    if (run >= 2) {
      ops.push_back({3, {static_cast<uint8_t>(run - 2)}});
      k += run;
      continue;
    }
    // A run of the shared high byte with a constant difference from the 8-bit name.
    if (high != 0 && k < name8.size() && (wide[k] >> 8) == high) {
      // The difference is taken modulo 256: wide 0x0410 against 0x80 gives 0x90, and 0x80 + 0x90
      // brings back the low byte 0x10.
      const unsigned correction = (wide[k] - n8(k)) & 0xFF;
      run = 0;
      while (k + run < wide.size() && k + run < name8.size() && run < 129 &&
             (wide[k + run] >> 8) == high && ((wide[k + run] - n8(k + run)) & 0xFF) == correction) {
        ++run;
      }
      // A single unit falls through to the forms below, since a run length under 2 cannot be
      // stored.
      if (run >= 2) {
        ops.push_back({3, {static_cast<uint8_t>(0x80 | (run - 2)), static_cast<uint8_t>(correction)}});
        k += run;
        continue;
      }
    }
    const char16_t c = wide[k];
    if (c < 0x100) {
      ops.push_back({0, {static_cast<uint8_t>(c)}});
    } else if ((c >> 8) == high) {
      ops.push_back({1, {static_cast<uint8_t>(c)}});
    } else {
      ops.push_back({2, {static_cast<uint8_t>(c), static_cast<uint8_t>(c >> 8)}});
    }
    ++k;
  }

  Bytes out;
  // The shared high byte leads the output even when nothing uses it, so an empty `wide` yields a
  // single zero byte.
  out.push_back(static_cast<uint8_t>(high));
  for (size_t i = 0; i < ops.size(); i += 4) {
    uint8_t flags = 0;
    for (size_t j = 0; j < 4 && i + j < ops.size(); ++j) {
      // Two bits per operation, the first in the top bits: kinds 3, 0, 1, 2 give 0xC6. In a short
      // last group the unused bits stay 0.
      flags = static_cast<uint8_t>(flags | (ops[i + j].kind << (6 - 2 * j)));
    }
    out.push_back(flags);
    for (size_t j = 0; j < 4 && i + j < ops.size(); ++j) Append(out, ops[i + j].operands);
  }
  return out;
}

Entry Entry::File(const std::string& name, const std::string& content) {
  Entry e;
  e.name = name;
  e.data = ToBytes(content);
  return e;
}

// Has no data, so EntryHeader derives zero sizes and a zero data CRC.
Entry Entry::Folder(const std::string& name) {
  Entry e;
  e.name = name;
  e.flags = 0x00E0;
  e.attributes = 0x10;
  return e;
}

Entry Entry::Service(const std::string& name, const Bytes& payload) {
  Entry e;
  e.blockType = 0x7A;
  e.name = name;
  e.data = payload;
  e.attributes = 0;
  return e;
}

// `dataOut` may be null; otherwise it receives the bytes that belong after the header. The header
// password plays no part here, as Emit applies it later.
Bytes BlockWriter::EntryHeader(const Entry& entry, Bytes* dataOut) {
  uint16_t flags = static_cast<uint16_t>(entry.flags | 0x8000);

  Bytes field;
  // A verbatim field overrides nameForm and does not set 0x0200; a test that wants the flag has to
  // put it into entry.flags.
  if (entry.nameField) {
    field = *entry.nameField;
  } else if (entry.nameForm == NameForm::Utf8) {
    field = ToBytes(ToUtf8(entry.wideName));
    flags |= 0x0200;
  } else if (entry.nameForm == NameForm::Compact) {
    field = ToBytes(entry.name);
    field.push_back(0);
    Append(field, EncodeCompactName(entry.name, entry.wideName));
    flags |= 0x0200;
  } else {
    field = ToBytes(entry.name);
  }

  const uint8_t* salt = entry.salt ? entry.salt->data() : nullptr;
  Bytes packed = entry.data;
  if (!entry.encryptPassword.empty()) {
    flags |= 0x0004;
    // Only `packed` is replaced: the default unpacked size and data CRC below still describe the
    // plain bytes, while the default packed size counts the encrypted ones.
    packed = testcrypto::EncryptWithPassword(entry.encryptPassword, salt, entry.data);
  }
  const uint64_t packedSize = entry.packedSize.value_or(packed.size());
  const uint64_t unpackedSize = entry.unpackedSize.value_or(entry.data.size());
  // Either size above 32 bits brings in both high halves. A packed size of 0x100000005 is stored
  // as 5 in the low field and 1 in the high one.
  const bool large = entry.largeSizes || (packedSize >> 32) != 0 || (unpackedSize >> 32) != 0;
  if (large) flags |= 0x0100;
  if (entry.salt) flags |= 0x0400;
  if (entry.extendedTime) flags |= 0x1000;
  if (!entry.headerComment.empty()) flags |= 0x0008;

  Bytes h(7, 0);
  Put4(h, static_cast<uint32_t>(packedSize));
  Put4(h, entry.unknownSize ? 0xFFFFFFFFu : static_cast<uint32_t>(unpackedSize));
  Put1(h, entry.hostSystem);
  Put4(h, entry.dataCrc.value_or(Crc32Of(entry.data)));
  Put4(h, entry.dosTime);
  Put1(h, entry.unpackVersion);
  Put1(h, entry.method);
  Put2(h, entry.nameLength.value_or(static_cast<uint16_t>(field.size())));
  Put4(h, entry.attributes);
  // The order of the optional parts is part of the format. They follow the entry's fields, not its
  // flags: setting 0x0100 or 0x0400 by hand in entry.flags adds no bytes.
  if (large) {
    Put4(h, static_cast<uint32_t>(packedSize >> 32));
    Put4(h, static_cast<uint32_t>(unpackedSize >> 32));
  }
  Append(h, field);
  if (entry.blockType == 0x7A) Append(h, entry.serviceData);
  if (entry.salt) Append(h, Bytes(entry.salt->begin(), entry.salt->end()));
  if (entry.extendedTime) {
    Put2(h, entry.extendedTime->timeFlags);
    Append(h, entry.extendedTime->body);
  }
  // With flag 0x0008 the checksum stops here and leaves out both comment and trailer; without it
  // the trailer is covered as well.
  const size_t parsedEnd = h.size();
  Append(h, entry.headerComment);
  Append(h, entry.headerTrailer);
  // The size field has 16 bits, so 0xFFFF is the longest header accepted, even if headerSize
  // overrides the stored value.
  if (h.size() > 0xFFFF) throw std::length_error("header above 64 KiB");
  FinishHead(h, entry.blockType, flags, entry.headerSize, entry.headerCrc, entry.corruptCrc,
             (flags & 0x0008) ? parsedEnd : 0);
  if (dataOut != nullptr) *dataOut = packed;
  return h;
}

void BlockWriter::Raw(const Bytes& bytes) { Append(bytes_, bytes); }

void BlockWriter::Prefix(size_t size, uint8_t fill) { bytes_.insert(bytes_.end(), size, fill); }

size_t BlockWriter::Marker() {
  size_t at = bytes_.size();
  // Spelled out here on purpose: the test side is the independent statement of the format.
  Append(bytes_, {'Z', 'e', 'b', '!', 0x1A, 0x07, 0x00});
  return at;
}

size_t BlockWriter::Main(const MainBlock& main) {
  uint16_t flags = main.flags;
  Bytes h(7, 0);
  Put2(h, 0);
  Put4(h, 0);
  if (main.cryptVersion) flags |= 0x0200;
  size_t checksumEnd = 0;
  if (main.oldComment) {
    flags |= 0x0002;
    // The outer checksum ends at byte 13, before the embedded block, which carries a checksum of
    // its own head and another of the text.
    checksumEnd = h.size();
    // The embedded comment block: head, unpacked size, version, method, comment checksum, text.
    Bytes c(7, 0);
    Put2(c, static_cast<uint16_t>(main.oldComment->size()));
    Put1(c, 29);
    Put1(c, 0x30);
    Put2(c, HeaderChecksumOf(main.oldComment->data(), main.oldComment->size()));
    Append(c, *main.oldComment);
    FinishHead(c, 0x75, 0, std::nullopt, std::nullopt, false);
    Append(h, c);
  } else if (main.cryptVersion) {
    Put1(h, *main.cryptVersion);
  }
  Append(h, main.trailer);
  FinishHead(h, 0x73, flags, main.headerSize, main.headerCrc, main.corruptCrc, checksumEnd);
  size_t at = bytes_.size();
  Append(bytes_, h);
  return at;
}

// Keeps the entry's blockType, which is why Service can reuse it after forcing 0x7A on a copy.
size_t BlockWriter::File(const Entry& entry) {
  Bytes data;
  Bytes header = EntryHeader(entry, &data);
  return Emit(header, data);
}

size_t BlockWriter::Service(const Entry& entry) {
  Entry service = entry;
  service.blockType = 0x7A;
  return File(service);
}

// The CRC comes before the volume number; with both present the header is 7 + 4 + 2 = 13 bytes.
size_t BlockWriter::End(const EndBlock& end) {
  uint16_t flags = end.flags;
  Bytes h(7, 0);
  if (end.dataCrc) {
    flags |= 0x0002;
    Put4(h, *end.dataCrc);
  }
  if (end.volumeNumber) {
    flags |= 0x0008;
    Put2(h, *end.volumeNumber);
  }
  FinishHead(h, 0x7B, flags, std::nullopt, end.headerCrc, end.corruptCrc);
  return Emit(h, {});
}

size_t BlockWriter::Unknown(uint8_t type, uint16_t flags, const Bytes& body, const Bytes& extraData) {
  Bytes h(7, 0);
  if (flags & 0x8000) Put4(h, static_cast<uint32_t>(extraData.size()));
  Append(h, body);
  FinishHead(h, type, flags, std::nullopt, std::nullopt, false);
  // Without 0x8000 the header states no extra size, so extraData is dropped.
  return Emit(h, (flags & 0x8000) ? extraData : Bytes{});
}

size_t BlockWriter::Header(const Bytes& header, const Bytes& dataAfter) { return Emit(header, dataAfter); }

// An empty password switches encryption off again for the blocks that follow.
void BlockWriter::EncryptHeaders(const std::string& password) { headerPassword_ = password; }

size_t BlockWriter::Emit(const Bytes& header, const Bytes& data) {
  // Taken before anything is appended, so for an encrypted block the offset is that of its salt.
  size_t at = bytes_.size();
  if (headerPassword_.empty()) {
    Append(bytes_, header);
  } else {
    std::array<uint8_t, 8> salt;
    if (nextSalt_) {
      salt = *nextSalt_;
      // A preset salt serves one block only.
      nextSalt_.reset();
    } else {
      ++saltCounter_;
      // Depends only on the counter, so archives come out the same on each run while neighbouring
      // blocks differ: the first salt starts 79 8A.
      for (int i = 0; i < 8; ++i) salt[i] = static_cast<uint8_t>(0x5A + i * 17 + saltCounter_ * 31);
    }
    Append(bytes_, Bytes(salt.begin(), salt.end()));
    // Padding bytes are arbitrary; a fixed non-zero pattern keeps them visible in dumps.
    Bytes padded = header;
    while (padded.size() % 16 != 0) padded.push_back(0xA7);
    // The size field was filled in before padding and keeps the true length: a 20-byte header is
    // stored as 32 bytes, and one of 32 gets no padding.
    Append(bytes_, testcrypto::EncryptWithPassword(headerPassword_, salt.data(), padded));
  }
  // Data is not covered by the header password; only the entry's own encryptPassword encrypts it.
  Append(bytes_, data);
  return at;
}

bool BlockWriter::SaveTo(const std::string& path) const {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  bool ok = bytes_.empty() || std::fwrite(bytes_.data(), 1, bytes_.size(), f) == bytes_.size();
  // fclose stands first so that the file is closed even after a short write, and a failed final
  // flush counts as failure.
  return std::fclose(f) == 0 && ok;
}

// Keeps the entries in the given order; an empty list leaves just marker, main and end block.
Bytes SimpleArchive(const std::vector<Entry>& entries, const MainBlock& main) {
  BlockWriter w;
  w.Marker();
  w.Main(main);
  for (const Entry& e : entries) {
    if (e.blockType == 0x7A) {
      w.Service(e);
    } else {
      w.File(e);
    }
  }
  w.End({});
  return w.Data();
}

}  // namespace zebtest
