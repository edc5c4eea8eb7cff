// One run of the maker as its steps see it. The plan (PackPlan.cpp) checks the request, takes
// the archive's lock, reads the archive added to, the module and the comment, collects the
// inputs and begins the new archive; the kept entries (PackKept.cpp) come over from the archive
// added to; the new entries (PackNew.cpp) are packed from the inputs; the finish (PackFinish.cpp)
// completes the archive and puts it in place. PackRun.cpp runs the steps in that order.
#pragma once

#include "encode/LzEncoder.h"
#include "encode/PpmEncoder.h"
#include "pack/ArchiveLock.h"
#include "pack/EntryPacker.h"
#include "pack/ExistingArchive.h"
#include "pack/FileCollector.h"
#include "pack/HeaderCrypt.h"
#include "pack/KeptEntryDecoder.h"
#include "pack/PackRun.h"
#include "pack/PackScheduler.h"
#include "pack/Spool.h"
#include "pack/TemporaryNames.h"
#include "pack/VolumeWriter.h"
#include "platform/Memory.h"
#include "platform/TimeRecord.h"
#include "platform/Types.h"

struct FileHeader;

// DOS times cover 1980 to 2107; times outside are pinned to the nearest end, so the header's
// DOS time and the extended time always describe the same moment.
uint32_t DosTimeOf(TimeRecord& time);

class PackJob {
 public:
  PackJob(const PackOptions& options, PackLog& log, PackSummary& summary);

  int Execute(const char* archivePath, const char* const* inputs, size_t inputCount);
  // What a kPackFailed of Execute stands for: the code of the failure that ended the run.
  int Failure() const { return failure_; }

 private:
  // What packs the entries of the new archive, made once the plan has settled the level: the
  // spool that holds an entry's packed data, the encoders, and the packer over them.
  struct Packing {
    Packing(const PackJob& job, Spool& spool);
    Spool& spool;
    LzEncoder encoder;
    bool compresses;  // LZ or the context model; otherwise every file is stored
    PpmUse ppmUse;
    PpmOptions ppmOptions;
    PpmEncoder ppm;
    EntryPacker packer;
    uint64_t totalInput = 0;  // bytes of input, kept entries packed again included
  };

  // The plan (PackPlan.cpp).
  int Plan(const char* archivePath, const char* const* inputs, size_t inputCount);
  int CheckRequest();
  // `archivePath` becomes the archive a link named as the archive points to.
  int TakeArchive(const char** archivePath);
  int ReadExisting(const char* archivePath);
  int ReadModuleAndComment();
  int CollectInputs(const char* const* inputs, size_t inputCount);
  int SettleFlags();
  // Writes what comes before the entries: the module, the main block, the comment.
  int BeginArchive(Spool& spool);
  bool AppendMessageBlock(DynArray<uint8_t>& module);
  bool Brand(DynArray<uint8_t>& module);
  bool ReadWholeFile(const char* path, size_t smallest, size_t largest, const char* what,
                     DynArray<uint8_t>& out);

  // The kept entries (PackKept.cpp): each is copied as it is, packed again (a solid archive, a
  // volume set), or replaced where an input of the same name differs in size or time.
  int WriteKeptEntries(Packing& packing);
  int CopyKept(const ExistingEntry& old);
  // Bytes [start, end) of the archive added to, as they are; `what` names them in the message
  // when they cannot be read.
  int CopyFromExisting(int64_t start, int64_t end, const char* what);
  int RepackKept(const ExistingEntry& old, Packing& packing);
  int RefuseKept(KeptEntryDecoder::Result result);

  // The new entries (PackNew.cpp): the inputs no kept entry took.
  int WriteNewEntries(Packing& packing);
  // `kept`, when given, is the entry of the archive added to that the input packs again: its
  // header keeps the entry's host, attributes and time, and it does not count as a new file.
  // `given`, when given, is the input packed already (by the scheduler), with its data in `spool`.
  struct GivenPacking {
    PackResult result;
    const PackedEntry* packed;
  };
  int WriteInput(const InputEntry& input, EntryPacker& packer, Spool& spool,
                 const ExistingEntry* kept = nullptr, const GivenPacking* given = nullptr);
  // Packs the inputs no entry of the archive added to took, on the scheduler's threads.
  int PackNewInputs(const PackSettings& settings, Packing& packing);
  bool WriteComment(const DynArray<uint8_t>& file, Spool& spool);
  bool WriteEntry(FileHeader& header, const DynArray<uint8_t>& nameField, Spool* data,
                  bool encrypted, const char* displayName);
  bool CopyPart(Spool& spool, uint64_t size, uint32_t* crc);

  // The finish (PackFinish.cpp).
  int Finish();
  int PutInPlace();

  bool Report(const char* format, const char* name = "");
  // The writer's temporary files go with the run; nothing appears under the final names.
  int Cancel() {
    log_.Error("Interrupted: no archive written");
    return kPackCancelled;
  }
  bool WriteFailed() {
    failure_ = kPackWriteFailed;
    return Report("Cannot write %s", writer_.CurrentName());
  }
  bool TemporaryWriteFailed() {
    failure_ = kPackWriteFailed;
    return Report("Cannot write the temporary data of the archive");
  }

  const PackOptions& options_;
  PackLog& log_;
  PackSummary& summary_;
  OutputNaming naming_;
  HeaderSealer sealer_;
  TemporaryNames temporary_;
  ArchiveLock lock_;  // released after the writer has removed what it leaves behind
  VolumeWriter writer_;

  // What the plan settled.
  char linkTarget_[kNameSize] = {};    // the archive a link named as the archive points to
  char existingPath_[kNameSize] = {};  // the archive added to
  ExistingArchive existing_;
  FileCollector collector_;
  DynArray<uint8_t> module_, comment_;
  int level_ = 3;
  // Solid on request, or because the archive added to is: its entries are packed again into one
  // stream with the new ones.
  bool solid_ = false;
  uint64_t volumeSize_ = 0;  // 0: one file
  bool newNumbering_ = false;
  uint16_t mainFlags_ = 0;
  uint8_t cryptVersion_ = 0;
  char spoolName_[kNameSize] = {};
  char keptName_[kNameSize] = {};

  // What the steps leave for the ones after them.
  DynArray<bool> taken_;  // the inputs a kept entry took
  uint32_t keptDamaged_ = 0;
  DynArray<uint8_t> header_, sealed_, copyBuffer_, nameField_;
  bool firstFile_ = true;
  uint32_t problems_ = 0;
  int failure_ = kPackFailed;
};
