// One run of the maker: collects the inputs, packs them and writes the archive (or volume set,
// or self-extracting file). Either the complete archive appears under its final name(s) or
// nothing does. A run holds the archive's lock from start to end; a link named as the archive
// is followed, and the archive it points to is the one changed.
#pragma once

#include "crypt/Password.h"
#include "pack/ModuleBranding.h"
#include "pack/PackLog.h"
#include "platform/Types.h"

struct PackOptions {
  PackOptions() = default;
  PackOptions(const PackOptions&) = delete;
  PackOptions& operator=(const PackOptions&) = delete;

  int level = 3;                        // 0 stored, 1..5 LZ from fastest to smallest
  // No level was asked for: an archive added to keeps the level its files were packed with,
  // and `level` is for new archives.
  bool keepArchiveLevel = false;
  // Context-model packing: forced for every file, or (at level 5) tried on text-like files
  // unless ppmNever keeps every file on LZ.
  bool ppmAlways = false;
  bool ppmNever = false;
  // 2..16, 19, 22, ... 64; 0: the maker's choice, 6 when the model is forced and 16 where -m5
  // gives it text (higher orders find the long repeats of documentation and licences).
  int ppmOrder = 0;
  static constexpr int kForcedPpmOrder = 6;
  static constexpr int kChosenPpmOrder = 16;
  uint32_t ppmMegabytes = 64;           // the model's memory, 1..256 MiB
  bool filters = true;                  // standard filters where they pay, from level 3 up
  bool solid = false;
  // A solid archive is packed in solid groups of about this many bytes, each a stream of its own
  // (0: one stream over every file, in name order).
  uint64_t solidGroupBytes = kDefaultSolidGroupBytes;
  static constexpr uint64_t kDefaultSolidGroupBytes = 32u << 20;
  unsigned threads = 0;                 // packing threads; 0: one per processor
  bool recurse = false;
  bool followLinks = false;             // the walk enters links to folders (loops are left out)
  Password password;                    // empty: nothing encrypted
  bool encryptHeaders = false;          // the password protects the headers too
  const char* commentFile = nullptr;    // stored as the archive comment ("CMT")
  // Seconds since 1970 (UTC) for the blocks the maker makes itself rather than takes from a file
  // (SOURCE_DATE_EPOCH); negative: they take the time of the file they come from.
  int64_t fixedTime = -1;
  uint64_t volumeSize = 0;              // 0: one file
  bool oldNaming = false;               // name.zeb, name.z00, ... instead of name.partN.zeb
  // An archive already under the name is made anew rather than added to.
  bool overwrite = false;
  const char* modulePath = nullptr;     // self-extracting module written in front
  const char* messageBlockPath = nullptr;  // translated messages placed between module and archive
  ModuleBranding branding;              // the publisher's icon, picture, version, elevation
};

struct PackSummary {
  uint32_t files = 0;
  uint32_t folders = 0;
  uint64_t bytesIn = 0;   // file data read
  uint64_t bytesOut = 0;  // archive bytes written, the module not counted
  uint32_t volumes = 0;
  uint32_t kept = 0;      // entries of the archive added to, copied as they were
  uint32_t replaced = 0;  // of those, entries replaced by a changed input (counted in files too)
};

// Exit codes of the run; every one but the first two means that no archive was written.
constexpr int kPackOk = 0;
constexpr int kPackInputsLeftOut = 1;  // the archive was written without some inputs
constexpr int kPackFailed = 2;         // refused, or a damaged archive to add to; nothing written
// The archive was written, but entries it kept fail their check: they were damaged before and
// are copied as they were.
constexpr int kPackKeptDamaged = 3;
constexpr int kPackWriteFailed = 5;    // a write failed (a full disk)
constexpr int kPackOpenFailed = 6;     // a file the run needs (module, comment) cannot be opened
constexpr int kPackCreateFailed = 9;   // the archive's file cannot be created
constexpr int kPackCancelled = 255;    // stopped on the log's request; no archive was written

int CreateArchive(const PackOptions& options, const char* archivePath, const char* const* inputs,
                  size_t inputCount, PackLog& log, PackSummary* summary);
