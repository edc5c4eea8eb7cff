#include "pack/ArchiveReplacement.h"

#include "pack/ArchiveLock.h"
#include "pack/PackLog.h"
#include "pack/TemporaryNames.h"
#include "platform/FileSystem.h"
#include "platform/OsBackend.h"
#include "platform/Paths.h"
#include "platform/Strings.h"

namespace {

char* CopyString(const char* text) {
  size_t size = StrLen(text) + 1;
  char* copy = static_cast<char*>(Alloc(size));
  if (copy == nullptr) RaiseOutOfMemory();
  MemCopy(copy, text, size);
  return copy;
}

void FreeAll(DynArray<char*>& names) {
  for (size_t i = 0; i < names.Size(); ++i) Free(names[i]);
  names.Clear();
}

bool SameFile(const char* a, const char* b) {
  char fullA[kNameSize], fullB[kNameSize];
  FullPathOf(a, fullA);
  FullPathOf(b, fullB);
  return StrEqual(fullA, fullB) == 0;
}

void FolderOf(const char* name, char* out) {
  char full[kNameSize];
  FullPathOf(name, full);
  CopyDirPart(full, out);
}

bool IsThere(const char* name) { return Exists(name, nullptr); }

void Report(PackLog& log, const char* format, const char* name) {
  char text[3 * kNameSize];
  Format(text, sizeof text, format, name);
  log.Error(text);
}

// The record names files by their names alone: they all lie in the lock file's folder, and the
// folder may be reached by another path when the record is read again.
void PutName(DynArray<uint8_t>& out, const char* path) {
  const char* name = NamePart(path);
  size_t length = StrLen(name);
  size_t at = out.Size();
  out.Resize(at + 2 + length);
  out[at] = static_cast<uint8_t>(length);
  out[at + 1] = static_cast<uint8_t>(length >> 8);
  MemCopy(out.Data() + at + 2, name, length);
}

bool GetName(const DynArray<uint8_t>& in, size_t* at, const char* folder, char* out) {
  if (*at + 2 > in.Size()) return false;
  size_t length = in[*at] | static_cast<size_t>(in[*at + 1]) << 8;
  *at += 2;
  if (*at + length > in.Size() || StrLen(folder) + length >= kNameSize) return false;
  StrCopy(out, folder);
  size_t start = StrLen(out);
  MemCopy(out + start, in.Data() + *at, length);
  out[start + length] = 0;
  *at += length;
  // A name of ours never holds a separator: a record that names one elsewhere is not ours.
  return length > 0 && NamePart(out) == out + start;
}

}  // namespace

ArchiveReplacement::ArchiveReplacement(ArchiveLock& lock, const TemporaryNames& names, PackLog& log)
    : lock_(lock), names_(&names), log_(log) {}

ArchiveReplacement::~ArchiveReplacement() {
  FreeAll(old_);
  FreeAll(temporary_);
  FreeAll(final_);
  for (size_t i = 0; i < steps_.Size(); ++i) {
    Free(steps_[i].from);
    Free(steps_[i].to);
  }
}

void ArchiveReplacement::AddOld(const char* name) { old_.Push(CopyString(name)); }

void ArchiveReplacement::AddNew(const char* temporary, const char* final) {
  temporary_.Push(CopyString(temporary));
  final_.Push(CopyString(final));
}

void ArchiveReplacement::AddStep(Kind kind, const char* from, const char* to) {
  Step step;
  step.kind = kind;
  step.from = CopyString(from);
  step.to = CopyString(to);
  steps_.Push(step);
}

bool ArchiveReplacement::Plan() {
  const size_t given = old_.Size();
  // A file under a name the new set takes is replaced as an old part is, wherever it came from.
  for (size_t k = 0; k < final_.Size(); ++k) {
    bool listed = false;
    for (size_t i = 0; i < old_.Size() && !listed; ++i) listed = SameFile(old_[i], final_[k]);
    if (!listed && IsThere(final_[k])) old_.Push(CopyString(final_[k]));
  }
  DynArray<bool> taken, aside;
  taken.Resize(old_.Size());
  aside.Resize(old_.Size());
  bool laterPartTaken = false;
  for (size_t i = 0; i < old_.Size(); ++i) {
    taken[i] = false;
    aside[i] = false;
    for (size_t k = 0; k < final_.Size() && !taken[i]; ++k) taken[i] = SameFile(old_[i], final_[k]);
    if (taken[i] && !SameFile(old_[i], final_[0])) laterPartTaken = true;
  }
  // Parts of the old set that the new one writes over are put aside first, and the old first
  // volume with them: no reader may start in the old set and go on into the new one.
  char name[kNameSize];
  if (laterPartTaken) {
    for (size_t i = 0; i < old_.Size(); ++i) {
      if ((i > 0 && !taken[i]) || !IsThere(old_[i])) continue;
      if (!names_->Make(old_[i], "old", name, sizeof name)) {
        Report(log_, "Cannot use %s as the archive name: too long", old_[i]);
        return false;
      }
      AddStep(kAside, old_[i], name);
      aside[i] = true;
    }
  }
  for (size_t k = final_.Size(); k-- > 0;) AddStep(kPlace, temporary_[k], final_[k]);
  const size_t placed = steps_.Size();
  for (size_t s = 0; s < placed; ++s) {
    if (steps_[s].kind == kAside) AddStep(kRemove, steps_[s].to, "");
  }
  for (size_t i = 0; i < old_.Size(); ++i) {
    if (!aside[i] && !taken[i]) AddStep(kRemove, old_[i], "");
  }
  // The new files keep who may read, write and run the old archive.
  if (given > 0 && IsThere(old_[0])) {
    for (size_t k = 0; k < temporary_.Size(); ++k) os::CopyPermissions(old_[0], temporary_[k]);
  }
  return true;
}

bool ArchiveReplacement::WriteRecord() {
  char folder[kNameSize];
  FolderOf(lock_.Name(), folder);
  DynArray<uint8_t> record;
  record.Resize(4);
  const uint32_t count = static_cast<uint32_t>(steps_.Size());
  for (int i = 0; i < 4; ++i) record[i] = static_cast<uint8_t>(count >> (8 * i));
  for (size_t s = 0; s < steps_.Size(); ++s) {
    char dir[kNameSize];
    FolderOf(steps_[s].from, dir);
    if (StrEqual(dir, folder) != 0) {
      Report(log_, "%s does not lie beside the lock file: nothing added", steps_[s].from);
      return false;
    }
    record.Push(steps_[s].kind);
    PutName(record, steps_[s].from);
    PutName(record, steps_[s].to);
  }
  if (!lock_.WriteRecord(record.Data(), record.Size())) {
    Report(log_, "Cannot write the lock file %s: nothing added", lock_.Name());
    return false;
  }
  return true;
}

ArchiveReplacement::Outcome ArchiveReplacement::Commit() {
  if (!Plan()) return Outcome::kFailed;
  // One rename replaces one file in one step; anything more is recorded first.
  const bool recorded = steps_.Size() > 1;
  if (recorded && !WriteRecord()) return lock_.ClearRecord() ? Outcome::kFailed : Outcome::kStuck;
  size_t done = 0;
  for (; done < steps_.Size() && steps_[done].kind != kRemove; ++done) {
    const Step& step = steps_[done];
    // Names put aside are new; a new part may replace what is still under its name only when
    // nothing was put aside (the first volume of a set that keeps its other names).
    bool ok = step.kind == kAside ? MoveFileName(step.from, step.to) : ReplaceFileName(step.from, step.to);
    if (ok) continue;
    Report(log_, "Cannot replace %s: the old archive is left as it was",
           step.kind == kAside ? step.from : step.to);
    if (!Undo(done)) return Outcome::kStuck;
    if (recorded && !lock_.ClearRecord()) return Outcome::kStuck;
    return Outcome::kFailed;
  }
  os::FlushFolderOf(final_[0]);
  RemoveOld();
  if (recorded) {
    os::FlushFolderOf(final_[0]);
    // A record left behind would be carried out again by the next run.
    if (!lock_.ClearRecord()) {
      Report(log_, "Cannot empty the lock file %s: remove it before the next zeb a on the archive",
             lock_.Name());
      ++warnings_;
    }
  }
  return Outcome::kPlaced;
}

bool ArchiveReplacement::Undo(size_t done) {
  while (done-- > 0) {
    const Step& step = steps_[done];
    if (MoveFileName(step.to, step.from)) continue;
    Report(log_, "Cannot put %s back: the next zeb a on this archive finishes replacing it",
           step.kind == kAside ? step.from : step.to);
    return false;
  }
  return true;
}

void ArchiveReplacement::RemoveOld() {
  for (size_t s = 0; s < steps_.Size(); ++s) {
    const char* name = steps_[s].from;
    if (steps_[s].kind != kRemove || !IsThere(name) || RemoveFile(name, nullptr)) continue;
    Report(log_, "Cannot remove %s, a part of the old volume set", name);
    ++warnings_;
  }
}

bool ArchiveReplacement::LoadRecord(const DynArray<uint8_t>& record) {
  char folder[kNameSize];
  CopyDirPart(lock_.Name(), folder);
  if (record.Size() < 4) return false;
  const uint32_t count = record[0] | static_cast<uint32_t>(record[1]) << 8 |
                         static_cast<uint32_t>(record[2]) << 16 | static_cast<uint32_t>(record[3]) << 24;
  size_t at = 4;
  char from[kNameSize], to[kNameSize];
  for (uint32_t s = 0; s < count; ++s) {
    if (at >= record.Size()) return false;
    const uint8_t kind = record[at++];
    if (kind < kAside || kind > kRemove || !GetName(record, &at, folder, from)) return false;
    if (kind == kRemove) {
      if (at + 2 > record.Size() || record[at] != 0 || record[at + 1] != 0) return false;
      at += 2;
      to[0] = 0;
    } else if (!GetName(record, &at, folder, to)) {
      return false;
    }
    AddStep(static_cast<Kind>(kind), from, to);
    if (kind == kPlace) final_.Push(CopyString(to));
  }
  return at == record.Size() && final_.Size() > 0;
}

bool ArchiveReplacement::RollForward() {
  // Every new part was complete before the record was written; a part no longer under its
  // temporary name has taken its final one, and then every part to go aside had gone.
  bool placedAny = false;
  for (size_t s = 0; s < steps_.Size(); ++s) {
    if (steps_[s].kind != kPlace || IsThere(steps_[s].from)) continue;
    if (!IsThere(steps_[s].to)) {
      Report(log_, "%s is missing: the replacement an earlier zeb a began cannot be finished; "
                   "nothing added", steps_[s].from);
      return false;
    }
    placedAny = true;
  }
  for (size_t s = 0; s < steps_.Size(); ++s) {
    const Step& step = steps_[s];
    bool ok = true;
    if (step.kind == kAside && !placedAny && IsThere(step.from) && !IsThere(step.to)) {
      ok = MoveFileName(step.from, step.to);
    } else if (step.kind == kPlace && IsThere(step.from)) {
      ok = ReplaceFileName(step.from, step.to);
    }
    if (!ok) {
      Report(log_, "Cannot rename %s: the replacement an earlier zeb a began cannot be finished; "
                   "nothing added", step.from);
      return false;
    }
  }
  os::FlushFolderOf(final_[0]);
  RemoveOld();
  os::FlushFolderOf(final_[0]);
  return true;
}

bool ArchiveReplacement::FinishInterrupted(ArchiveLock& lock, PackLog& log) {
  if (lock.Record().Size() == 0) return true;
  TemporaryNames unused;
  ArchiveReplacement replacement(lock, unused, log);
  if (!replacement.LoadRecord(lock.Record())) {
    Report(log, "The lock file %s holds a record this zeb cannot read: nothing added", lock.Name());
    return false;
  }
  char text[2 * kNameSize];
  Format(text, sizeof text, "An earlier zeb a ended while it replaced %s: finishing that first",
         replacement.final_[0]);
  log.Note(text);
  if (!replacement.RollForward()) return false;
  return lock.ClearRecord();
}
