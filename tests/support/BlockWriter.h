// Builds archives in memory for tests: the marker, main, file, service, end and unknown blocks
// with every field settable, correct header checksums unless a test asks for wrong ones, module
// prefixes, and encrypted headers. Packed data is given as raw bytes (stored method by default).
//
//   BlockWriter w;
//   w.Prefix(1000);              // an SFX module image before the archive
//   w.Marker();
//   w.Main({});
//   Entry file = Entry::File("docs\\readme.txt", "hello");
//   w.File(file);
//   w.End({});
//   w.SaveTo(path);
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zebtest {

using Bytes = std::vector<uint8_t>;

Bytes ToBytes(const std::string& text);
uint32_t Crc32Of(const uint8_t* data, size_t size);
inline uint32_t Crc32Of(const Bytes& data) { return Crc32Of(data.data(), data.size()); }
// Header checksum: low 16 bits of the complemented CRC-32 of the bytes.
uint16_t HeaderChecksumOf(const uint8_t* data, size_t size);

// One time of the extended-time field (modification, creation, access, archiving).
struct ExtendedTimeField {
  bool present = false;
  uint32_t dosTime = 0;  // written for creation, access and archiving; the modification time
                         // takes the block's own DOS time as its base
  bool addSecond = false;
  int remainderBytes = 0;  // 0..3: how many bytes of `remainder` are stored (high ones first)
  uint32_t remainder = 0;  // 100 ns units, at most 24 bits
};

struct ExtendedTime {
  uint16_t timeFlags = 0;
  Bytes body;  // what follows the flags
  // Encodes four fields (modification, creation, access, archiving).
  static ExtendedTime Encode(const ExtendedTimeField (&fields)[4]);
};

enum class NameForm {
  Plain,    // the 8-bit name only
  Utf8,     // flag 0x0200, the whole field is the UTF-8 form of `wideName`
  Compact,  // flag 0x0200, the 8-bit name, a zero byte, the compact encoding of `wideName`
};

// A file (0x74) or service (0x7A) block and its packed data.
struct Entry {
  uint8_t blockType = 0x74;
  // Flags besides those the writer derives from the fields below (0x8000 is always set; 0x0100,
  // 0x0200, 0x0400, 0x1000, 0x0008 and 0x0004 follow from sizes, names, salt, extended time,
  // header comment and encryptPassword). Use it for split, solid, directory and versioned bits.
  uint16_t flags = 0;
  std::string name;  // 8-bit name as stored (OEM code page)
  std::u16string wideName;
  NameForm nameForm = NameForm::Plain;
  std::optional<Bytes> nameField;          // written verbatim instead of the encoded name
  std::optional<uint16_t> nameLength;      // the length field, if it should lie
  Bytes data;                              // packed data written after the header
  std::optional<uint64_t> packedSize;      // default: data size (after encryption)
  std::optional<uint64_t> unpackedSize;    // default: data size before encryption
  bool largeSizes = false;                 // write the 64-bit parts even when not needed
  bool unknownSize = false;                // unpacked size stored as 0xFFFFFFFF
  uint8_t hostSystem = 2;
  std::optional<uint32_t> dataCrc;         // default: CRC-32 of data before encryption
  uint32_t dosTime = 0x58A56A4Fu;          // 2024-05-05 13:18:30
  uint8_t unpackVersion = 29;
  uint8_t method = 0x30;
  uint32_t attributes = 0x20;
  std::optional<std::array<uint8_t, 8>> salt;
  std::optional<ExtendedTime> extendedTime;
  Bytes serviceData;                       // service blocks only: between name and salt
  Bytes headerComment;                     // unparsed bytes at the end, flag 0x0008
  Bytes headerTrailer;                     // unparsed bytes at the end without flag 0x0008
  std::string encryptPassword;             // encrypts `data` (flag 0x0004) with salt if given
  std::optional<uint16_t> headerSize;      // the size field, if it should lie
  std::optional<uint16_t> headerCrc;       // the checksum field, if it should lie
  bool corruptCrc = false;                 // store a checksum that is off by one

  static Entry File(const std::string& name, const std::string& content);
  static Entry Folder(const std::string& name);
  static Entry Service(const std::string& name, const Bytes& payload);
};

struct MainBlock {
  uint16_t flags = 0;
  std::optional<uint8_t> cryptVersion;  // sets 0x0200
  std::optional<Bytes> oldComment;      // sets 0x0002: an embedded 0x75 block with this text
  Bytes trailer;                        // extra header bytes (counted in the size and checksum)
  std::optional<uint16_t> headerSize;
  std::optional<uint16_t> headerCrc;
  bool corruptCrc = false;
};

struct EndBlock {
  uint16_t flags = 0;                    // 0x0001 next volume, 0x0004 reserved space
  std::optional<uint32_t> dataCrc;       // sets 0x0002
  std::optional<uint16_t> volumeNumber;  // sets 0x0008
  std::optional<uint16_t> headerCrc;
  bool corruptCrc = false;
};

class BlockWriter {
 public:
  const Bytes& Data() const { return bytes_; }
  size_t Offset() const { return bytes_.size(); }

  void Raw(const Bytes& bytes);
  // Module bytes before the archive; the fill pattern never forms the marker.
  void Prefix(size_t size, uint8_t fill = 0x90);
  size_t Marker();
  // Each block writer returns the offset at which its block starts.
  size_t Main(const MainBlock& main);
  size_t File(const Entry& entry);
  size_t Service(const Entry& entry);
  size_t End(const EndBlock& end);
  // A block of another type: `body` follows the head; with flag 0x8000 the u32 extra size
  // (the size of `extraData`) comes first and `extraData` follows the header.
  size_t Unknown(uint8_t type, uint16_t flags, const Bytes& body, const Bytes& extraData = {});
  // Writes a complete header as is (checksum and size already in it), encrypted if enabled.
  size_t Header(const Bytes& header, const Bytes& dataAfter = {});

  // Every block written from now on is stored as an 8-byte salt and the AES-encrypted header.
  void EncryptHeaders(const std::string& password);
  // The salt of the next encrypted header (otherwise a fresh one per block).
  void SetNextHeaderSalt(const std::array<uint8_t, 8>& salt) { nextSalt_ = salt; }

  // Builds the header bytes of an entry (without data) as File/Service would store them.
  static Bytes EntryHeader(const Entry& entry, Bytes* dataOut);

  bool SaveTo(const std::string& path) const;

 private:
  size_t Emit(const Bytes& header, const Bytes& data);

  Bytes bytes_;
  std::string headerPassword_;
  std::optional<std::array<uint8_t, 8>> nextSalt_;
  uint32_t saltCounter_ = 0;
};

// The compact wide-name encoding of `wide` against the 8-bit name `name8`: uses runs copied
// from the 8-bit name, runs with a correction byte, bytes with the shared high byte, single
// bytes and full units, so a decoder sees all four kinds.
Bytes EncodeCompactName(const std::string& name8, const std::u16string& wide);
std::string ToUtf8(const std::u16string& wide);

// A small whole archive: marker, main block, the entries, end block.
Bytes SimpleArchive(const std::vector<Entry>& entries, const MainBlock& main = {});

}  // namespace zebtest
