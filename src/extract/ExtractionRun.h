// The walk over an archive's blocks that turns file blocks into files and folders under the
// current folder: skip, pass through the unpacker without writing (solid archives), extract,
// switch volumes, or hand a service block to the NTFS handler.
#pragma once

#include "crypt/Password.h"
#include "extract/ArchiveGuard.h"
#include "extract/DataPipe.h"
#include "extract/ExtractOptions.h"
#include "extract/PendingFolders.h"
#include "extract/RunPasswords.h"
#include "platform/DiskFile.h"
#include "platform/Types.h"
#include "unpack/UnpackEngine.h"

class Archive;
class EntryReader;
class FileWriter;
struct FileHeader;

// What the caller of RunExtraction may preset beyond the fixed options of the module.
struct ExtractionRequest {
  // The caller's password holder, used and filled by the run; null: the run keeps its own. An
  // empty password is asked for when an encrypted header or entry needs it.
  Password* password = nullptr;
  bool testOnly = false;  // decode and check every entry, write nothing
  // The entries to take: wildcards '*' and '?', a folder takes its contents; none: every entry.
  const char* const* patterns = nullptr;
  size_t patternCount = 0;
  // When set, the data of the files taken goes here one after another (standard output) and
  // nothing is created on disk.
  DiskFile* dataOutput = nullptr;
  // Writes the extracted files (not the data output); null: the run writes them itself.
  FileWriter* fileWriter = nullptr;
};

// What a finished run tells its caller.
struct ExtractionSummary {
  uint32_t extractedCount = 0;
  uint32_t matchedEntries = 0;        // entries the patterns took (all of them without patterns)
  uint32_t unopenedArchives = 0;      // the file could not be opened
  uint32_t unrecognisedArchives = 0;  // opened, but no archive passed the check
  uint32_t archivesWithoutEnd = 0;    // read to their last block, which was no end block
  uint32_t failedEntries = 0;         // entries whose data failed its check or could not be read
  uint32_t cutShortEntries = 0;       // of those, entries whose next volume was not there
  bool wrongPassword = false;         // stopped at the first encrypted entry that failed its check
  // A failure ended the run at once (a read or write error, a break in the data): the exit code
  // the process ends with; 0 when the run went to its end.
  int failure = 0;
};

class ExtractionRun {
 public:
  // `password` is the run's one password holder: used and filled by the run, it outlives it.
  ExtractionRun(Password& password, const ExtractionRequest& request);
  ExtractionRun(const ExtractionRun&) = delete;
  ExtractionRun& operator=(const ExtractionRun&) = delete;

  // Extracts the archives one after another with the module's fixed options (command 'X', mask
  // "*" unless the request names patterns, security restored, modification times set) into the
  // current folder, and resets the error reporter first. The exit code stays with the reporter.
  // After a failure that ends the run, the file being written is still open, unfinished: the
  // caller ends the process, which takes it away, while the run still exists.
  const ExtractionSummary& Run(const char* const* archivePaths, size_t archiveCount);

 private:
  void ExtractArchive(const char* archiveName, const wchar16* archiveNameW);
  // False when the walk stops here.
  bool ProcessBlock(Archive& archive, EntryReader& reader, size_t headerSize);
  bool ProcessOtherBlock(Archive& archive);
  bool ProcessFileBlock(Archive& archive, EntryReader& reader);
  void ExtractFileData(Archive& archive, EntryReader& reader, const char* archiveName, bool passThrough,
                       bool skipSolid);

  // Output files.
  void BuildOutputName(const char* name, const wchar16* nameW);
  void CreateFolderEntry(const FileHeader& header);
  bool CreateOutputFile(const FileHeader& header);
  void FinishOutputFile(const FileHeader& header);

  ExtractOptions options_;
  ApplicationControl control_;
  DataPipe pipe_;
  UnpackEngine unpacker_;
  RunPasswords passwords_;
  ArchiveGuard guard_;
  PendingFolders pendingFolders_;
  // The file being written; closed when it is complete, deleted when it fails its check.
  DiskFile output_;
  char outputName_[kNameSize];
  wchar16 outputNameW_[kNameSize];
  bool prevExtracted_ = false;
  bool signatureSeen_ = false;
  bool passwordCancelled_ = false;
  // An encrypted entry has passed its check: the password is right, and a later failure is damage.
  bool passwordProven_ = false;
  // File data goes here instead of files on disk (standard output), when set.
  DiskFile* dataOutput_ = nullptr;
  FileWriter* writer_ = nullptr;  // of output_, when set
  ExtractionSummary summary_;
};

// A whole run over one archive or several, for callers that keep no run: the password holder is
// the request's, or the run's own.
ExtractionSummary RunExtraction(const char* archivePath, const ExtractionRequest& request = {});
ExtractionSummary RunExtraction(const char* const* archivePaths, size_t archiveCount,
                                const ExtractionRequest& request);

// Mask matching: the mask number (from 1) or 0, and whether the mask equals the name exactly.
int MatchesMasks(ExtractOptions& options, const FileHeader& header, bool* exact);
// Wildcard matching of one mask against one name (no folder logic); case-insensitive.
bool WildcardMatch(const char* mask, const char* name);

// Creating an output under the overwrite policy. `name` (1024 bytes) may be changed by a rename;
// `nameW` may be null, and is emptied by a rename. With `file` null, an existing file in the way
// is removed instead of a file being created. Fails (not rejected) when a folder on the way is a
// link, or when the name is a file `guard` (may be null) protects. A link in the name's own place
// counts as an existing file, and replacing it replaces the link, never its target.
bool CreateWithPolicy(DiskFile* file, char* name, wchar16* nameW, bool* rejected, uint64_t size,
                      uint32_t dosTime, const ArchiveGuard* guard = nullptr);
// Moves an existing file whose short alias equals `name` out of the way; false when there is
// nothing to resolve.
bool ResolveShortNameClash(const char* name, const wchar16* nameW);
