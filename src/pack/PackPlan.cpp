// The plan of a run: what the request asks is checked, the archive's lock taken, the archive
// added to read, the module and the comment read, the inputs collected and the main block's
// flags settled; then the new archive begins with the module, the main block and the comment.
#include "pack/PackJob.h"

#include <algorithm>
#include <string>
#include <vector>

#include "archive/MarkerSearch.h"
#include "archive/VolumeSequence.h"
#include "encode/PpmBlockCoder.h"
#include "host/MessageBlock.h"
#include "pack/ArchiveReplacement.h"
#include "pack/ArchiveWriter.h"
#include "pack/ModuleBranding.h"
#include "pack/ModuleCheck.h"
#include "pack/PublisherText.h"
#include "platform/DiskFile.h"
#include "platform/FileSystem.h"
#include "platform/OsBackend.h"
#include "platform/Paths.h"
#include "platform/Strings.h"

namespace {

// The reader looks for the marker from offset 7 through this offset, so a module longer than
// it would hide the archive behind it.
constexpr size_t kLargestModule = kMarkerSearchWindow;
constexpr size_t kSmallestModule = kMarkerSize;
// The comment is an installation script; anything near this size is a mistake, not a script.
constexpr size_t kLargestComment = 64u << 20;

// What stands under a name the archive is to be written to. An existing file there is replaced
// only when it is an archive (or an installer carrying one): a slip in the argument order must
// not cost the user a file, and neither may a file that could not be read to tell.
enum class Occupant { kNoFile, kArchive, kOtherFile, kUnreadable };

Occupant OccupantOf(const char* path) {
  DiskFile file;
  file.reportErrors = false;
  // A name that cannot be opened is told by the reading of the archive that follows.
  if (!file.Open(path, nullptr, false)) return Occupant::kNoFile;
  DynArray<uint8_t> head;
  head.Resize(kMarkerSearchBuffer);
  int got = file.ReadRaw(head.Data(), static_cast<int>(head.Size()));
  file.Close();
  if (got < 0) return Occupant::kUnreadable;
  return got > 0 && FindArchiveMarker(head.Data(), static_cast<size_t>(got)) >= 0 ? Occupant::kArchive
                                                                                  : Occupant::kOtherFile;
}

}  // namespace

int PackJob::Plan(const char* archivePath, const char* const* inputs, size_t inputCount) {
  int result = CheckRequest();
  if (result == kPackOk) result = TakeArchive(&archivePath);
  if (result == kPackOk) result = ReadExisting(archivePath);
  if (result == kPackOk) result = ReadModuleAndComment();
  if (result == kPackOk) result = CollectInputs(inputs, inputCount);
  if (result == kPackOk) result = SettleFlags();
  return result;
}

int PackJob::CheckRequest() {
  if (options_.level < 0 || options_.level > LzEncoder::kMaxLevel) {
    Report("The compression level must be 0 to 5");
    return kPackFailed;
  }
  if ((options_.ppmOrder != 0 && !PpmBlockCoder::ValidOrder(options_.ppmOrder)) ||
      options_.ppmMegabytes < 1 ||
      options_.ppmMegabytes > 256) {
    Report("The model order must be 2 to 16, 19, 22, ... 64 and its memory 1 to 256 MB");
    return kPackFailed;
  }
  if (options_.encryptHeaders && options_.password.IsEmpty()) {
    Report("Encrypted headers need a password");
    return kPackFailed;
  }
  return kPackOk;
}

// Makes the archive this run's alone, from here to the end.
int PackJob::TakeArchive(const char** archivePathInOut) {
  const char* archivePath = *archivePathInOut;
  // A link named as the archive stays a link: the archive it points to is the one changed, and
  // the new files are written beside that one.
  if (IsLink(archivePath, nullptr)) {
    if (!os::FinalPathOf(archivePath, linkTarget_, sizeof linkTarget_)) {
      Report("%s is a link to no archive: give the archive's own name", archivePath);
      return kPackFailed;
    }
    archivePath = linkTarget_;
    *archivePathInOut = archivePath;
  }
  if (!temporary_.Init()) {
    Report("Cannot draw a random name for the temporary files");
    return kPackFailed;
  }
  if (!naming_.Init(archivePath, options_.modulePath != nullptr, options_.volumeSize != 0,
                    !options_.oldNaming)) {
    Report("Cannot use %s as the archive name", archivePath);
    return kPackFailed;
  }
  ArchiveLock::Result locked = lock_.Acquire(naming_.LockName(), log_);
  if (locked == ArchiveLock::Result::kCannotCreate) {
    // Beside a new archive, the lock fails where the archive itself would (a missing folder).
    if (os::ReadAttributes(archivePath, nullptr) != kNoAttributes) {
      Report("Cannot create %s, the lock file beside the archive: nothing written", lock_.Name());
    } else {
      Report("Cannot create %s", naming_.FirstName());
    }
    failure_ = kPackCreateFailed;
    return kPackFailed;
  }
  if (locked != ArchiveLock::Result::kLocked) {
    return locked == ArchiveLock::Result::kCancelled ? Cancel() : kPackFailed;
  }
  if (!ArchiveReplacement::FinishInterrupted(lock_, log_)) return kPackFailed;

  // A FIFO, a device or a socket under the archive's name is neither read (that could wait for
  // ever) nor replaced by the new archive.
  for (const char* name : {archivePath, naming_.FirstName()}) {
    FoundEntry found;
    if (LookUp(name, nullptr, &found) && SpecialFileKind(found.posixMode) != nullptr) {
      char text[2 * kNameSize];
      Format(text, sizeof(text), "%s is %s, not an archive: it is left as it is", name,
             SpecialFileKind(found.posixMode));
      log_.Error(text);
      return kPackFailed;
    }
  }
  const Occupant occupant = OccupantOf(archivePath);
  if (occupant == Occupant::kOtherFile || occupant == Occupant::kUnreadable) {
    Report(occupant == Occupant::kOtherFile ? "%s exists and is not an archive: it is left as it is"
                                            : "Cannot read %s: it is left as it is",
           archivePath);
    return kPackFailed;
  }
  return kPackOk;
}

int PackJob::CollectInputs(const char* const* inputs, size_t inputCount) {
  collector_.FollowLinks(options_.followLinks);
  for (size_t i = 0; i < inputCount; ++i) collector_.Add(inputs[i]);
  collector_.DropDuplicates();
  problems_ = collector_.Problems();
  if (collector_.Count() == 0 && comment_.Size() == 0) {
    Report("Nothing to add: no archive written");
    return kPackFailed;
  }
  return kPackOk;
}

int PackJob::ReadExisting(const char* archivePath) {
  // An archive already there is added to, unless the user asks for it made anew. Until the new
  // one is complete under its temporary name, the old one stays as it was. A numbered first
  // volume as the user named it counts too: with ten parts or more it is name.part01.zeb, not
  // the name.part1.zeb that -v derives.
  StrCopy(existingPath_, naming_.FirstName());
  char firstNames[kFirstVolumeNames][kNameSize];
  if (os::ReadAttributes(existingPath_, nullptr) == kNoAttributes &&
      os::ReadAttributes(archivePath, nullptr) != kNoAttributes &&
      FirstVolumeNames(archivePath, true, firstNames) > 0) {
    StrCopyN(existingPath_, archivePath, kNameSize - 1);
  }
  if (!options_.overwrite && os::ReadAttributes(existingPath_, nullptr) != kNoAttributes) {
    const Occupant occupant = OccupantOf(existingPath_);
    if (occupant == Occupant::kUnreadable) {
      Report("Cannot read %s: nothing added", existingPath_);
      return kPackFailed;
    }
    // Anything else under the first volume's name is a stale part of an earlier set, replaced.
    if (occupant != Occupant::kOtherFile &&
        !existing_.Read(existingPath_, options_.password.Text(), options_.encryptHeaders, log_)) {
      return kPackFailed;
    }
  }
  // A volume set is written anew as a volume set: in volumes of the first one's size and under
  // its names, unless -v asks for others.
  volumeSize_ = options_.volumeSize;
  newNumbering_ = options_.volumeSize != 0 && !options_.oldNaming;
  if (existing_.IsVolumeSet() && options_.volumeSize == 0) {
    volumeSize_ = static_cast<uint64_t>(existing_.FirstVolumeSize());
    newNumbering_ = existing_.NewNumbering();
    if (!naming_.Init(archivePath, false, true, newNumbering_)) {
      Report("Cannot use %s as the archive name", archivePath);
      return kPackFailed;
    }
  }
  // Without -m an archive added to keeps its level; a new one takes the default.
  level_ = options_.level;
  if (options_.keepArchiveLevel && existing_.IsOpen() && existing_.Level() >= 0) level_ = existing_.Level();
  // Entries copied whole cannot be split over volumes.
  if (existing_.IsOpen() && !existing_.IsVolumeSet() && options_.volumeSize != 0) {
    Report("%s exists: adding to it cannot make volumes; -ow makes it anew as volumes",
           existingPath_);
    return kPackFailed;
  }
  return kPackOk;
}

int PackJob::ReadModuleAndComment() {
  if (options_.modulePath != nullptr) {
    if (!ReadWholeFile(options_.modulePath, kSmallestModule, kLargestModule, "module", module_)) {
      return kPackFailed;
    }
    if (!IsSelfExtractingModule(module_.Data(), module_.Size())) {
      Report("%s is not a self-extracting module (zebsfx.exe): no archive written", options_.modulePath);
      return kPackFailed;
    }
    // The reader takes the first marker it meets; one inside the module would hide ours.
    if (FindArchiveMarker(module_.Data(), module_.Size()) >= 0) {
      Report("The module %s already holds an archive", options_.modulePath);
      return kPackFailed;
    }
  }
  if (options_.modulePath != nullptr && options_.branding.Any() && !Brand(module_)) return kPackFailed;
  if (options_.messageBlockPath != nullptr && !AppendMessageBlock(module_)) return kPackFailed;
  // An installer added to keeps its module byte for byte, unless another one is given.
  if (options_.modulePath == nullptr && existing_.PrefixSize() > 0 && !existing_.ReadPrefix(module_)) {
    Report("Cannot read the module in front of %s: nothing added", existingPath_);
    return kPackFailed;
  }
  if (options_.commentFile != nullptr &&
      !ReadWholeFile(options_.commentFile, 0, kLargestComment, "comment file", comment_)) {
    return kPackFailed;
  }
  return kPackOk;
}

int PackJob::SettleFlags() {
  solid_ = options_.solid || existing_.IsSolid();
  if (solid_) mainFlags_ |= kMainSolid;
  if (volumeSize_ != 0 && newNumbering_) mainFlags_ |= kMainNewNumbering;
  if (options_.encryptHeaders) {
    mainFlags_ |= kMainEncryptedHeaders | kMainCryptVersion;
    // Headers copied from the archive added to keep their key rule.
    cryptVersion_ = existing_.HeadersEncrypted() ? existing_.CryptVersion() : kHeaderCryptVersion;
    if (!sealer_.Enable(options_.password.Text(), cryptVersion_ >= 36)) {
      Report("Cannot draw a random salt for the headers");
      return kPackFailed;
    }
  }

  if (!temporary_.Make(naming_.FirstName(), "spool", spoolName_, sizeof spoolName_) ||
      !temporary_.Make(naming_.FirstName(), "kept", keptName_, sizeof keptName_)) {
    Report("Cannot use %s as the archive name: too long", naming_.FirstName());
    return kPackFailed;
  }
  return kPackOk;
}

int PackJob::BeginArchive(Spool& spool) {
  if (!writer_.Begin(naming_, temporary_, module_, volumeSize_, mainFlags_, cryptVersion_, sealer_, log_)) {
    // Created, the file failed at its first bytes: a write failed, as on a full disk.
    if (writer_.VolumeCount() > 0) {
      WriteFailed();
      return kPackFailed;
    }
    Report("Cannot create %s", writer_.CurrentName());
    failure_ = kPackCreateFailed;
    return kPackFailed;
  }
  if (comment_.Size() > 0) return WriteComment(comment_, spool) ? kPackOk : kPackFailed;
  return CopyFromExisting(existing_.CommentStart(), existing_.CommentEnd(), "Cannot copy the comment of %s");
}

bool PackJob::ReadWholeFile(const char* path, size_t smallest, size_t largest, const char* what,
                        DynArray<uint8_t>& out) {
  char text[2 * kNameSize];
  intptr_t file = os::OpenFile(path, nullptr, false, true);
  if (file == os::kInvalid) {
    Format(text, sizeof(text), "Cannot open the %s %s", what, ShownPathText(path).text);
    log_.Error(text);
    failure_ = kPackOpenFailed;
    return false;
  }
  int64_t length = 0;
  bool ok = os::SeekFile(file, 0, 2, &length) && os::SeekFile(file, 0, 0, nullptr);
  if (ok && (length < static_cast<int64_t>(smallest) || length > static_cast<int64_t>(largest))) {
    Format(text, sizeof(text), "The %s %s must be %u to %u bytes long", what, path,
           static_cast<unsigned>(smallest), static_cast<unsigned>(largest));
    log_.Error(text);
    os::CloseFile(file);
    return false;
  }
  if (ok) {
    out.Resize(static_cast<size_t>(length));
    size_t done = 0;
    while (ok && done < out.Size()) {
      int got = os::ReadFile(file, out.Data() + done, static_cast<int>(out.Size() - done));
      if (got <= 0) ok = false;
      else done += static_cast<size_t>(got);
    }
  }
  os::CloseFile(file);
  if (!ok) {
    Format(text, sizeof(text), "Cannot read the %s %s", what, path);
    log_.Error(text);
  }
  return ok;
}

// The message block goes right behind the module, marked and zero-terminated, so that the module
// finds it before the archive and its text ends before the archive's bytes begin.
bool PackJob::AppendMessageBlock(DynArray<uint8_t>& module) {
  DynArray<uint8_t> block;
  // Read in full: a file saved as UTF-16 is twice the size of the block it gives.
  if (!ReadWholeFile(options_.messageBlockPath, 1, 2 * kMessageBlockMaxStored + 2, "message block",
                     block)) {
    return false;
  }
  StoredMessageBlockOf(block);
  uint8_t marker[kMessageMarkerSize];
  GetMessageMarker(marker);
  bool marked = block.Size() >= kMessageMarkerSize &&
                MemEqual(block.Data(), marker, kMessageMarkerSize) == 0;
  // A marker the maker adds gets a line of its own: the marker's line never holds an entry, so a
  // first entry written on it would be lost without a word.
  const char kMarkerLineEnd[] = "\r\n";
  const size_t added = marked ? 0 : kMessageMarkerSize + sizeof(kMarkerLineEnd) - 1;
  size_t stored = block.Size() + added;
  if (stored > kMessageBlockMaxStored) {
    Report("The message block %s is too large: at most 64 KiB with its marker",
           options_.messageBlockPath);
    return false;
  }
  if (FindArchiveMarker(block.Data(), block.Size()) >= 0) {
    Report("The message block %s holds an archive", options_.messageBlockPath);
    return false;
  }
  size_t start = module.Size();
  module.Resize(start + stored + 1);
  uint8_t* out = module.Data() + start;
  if (!marked) {
    MemCopy(out, marker, kMessageMarkerSize);
    MemCopy(out + kMessageMarkerSize, kMarkerLineEnd, added - kMessageMarkerSize);
    out += added;
  }
  MemCopy(out, block.Data(), block.Size());
  out[block.Size()] = 0;
  if (module.Size() > kLargestModule) {
    Report("The module and the message block do not fit before the archive");
    return false;
  }
  return true;
}

// The module copy gets the publisher's resources. What the module finds by searching its own file
// must still be found only where the maker puts it: a picture or icon may hold any bytes.
bool PackJob::Brand(DynArray<uint8_t>& module) {
  std::vector<uint8_t> image(module.Data(), module.Data() + module.Size());
  std::string error;
  std::vector<std::string> notes;
  if (!BrandModule(image, options_.branding, &error, &notes)) {
    log_.Error((error + ": no archive written").c_str());
    return false;
  }
  for (const std::string& note : notes) log_.Note(note.c_str());
  uint8_t marker[kMessageMarkerSize];
  GetMessageMarker(marker);
  const bool messageMarker =
      std::search(image.begin(), image.end(), marker, marker + kMessageMarkerSize) != image.end();
  if (FindArchiveMarker(image.data(), image.size()) >= 0 || messageMarker) {
    return Report("The icon, picture or version text holds the bytes that mark an archive or message block: "
                  "no archive written");
  }
  if (image.size() > kLargestModule) {
    return Report("The module with this icon and picture is larger than 512 KiB, and the archive must start "
                  "within that: no archive written");
  }
  if (!IsSelfExtractingModule(image.data(), image.size())) {
    return Report("The branded module lost its version resource: no archive written");
  }
  module.Resize(image.size());
  MemCopy(module.Data(), image.data(), image.size());
  return true;
}
