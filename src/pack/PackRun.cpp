// One run of the maker, step by step: the plan, the kept entries, the new entries, the finish.
#include "pack/PackRun.h"

#include "pack/PackJob.h"
#include "pack/SerialPackLog.h"
#include "pack/TemporaryNames.h"
#include "platform/Paths.h"
#include "platform/Strings.h"

namespace {

constexpr size_t kSpoolMemory = 32u << 20;

}  // namespace

PackJob::PackJob(const PackOptions& options, PackLog& log, PackSummary& summary)
    : options_(options), log_(log), summary_(summary), collector_(options.recurse, &naming_, log) {}

int PackJob::Execute(const char* archivePath, const char* const* inputs, size_t inputCount) {
  int result = Plan(archivePath, inputs, inputCount);
  if (result != kPackOk) return result;
  Spool spool(spoolName_, kSpoolMemory);
  result = BeginArchive(spool);
  if (result != kPackOk) return result;
  // The encoder takes its large buffers on the first file, after the comment's encoder is gone.
  Packing packing(*this, spool);
  // Entries of the archive added to come first, in their order; new inputs follow.
  result = WriteKeptEntries(packing);
  if (result != kPackOk) return result;
  result = WriteNewEntries(packing);
  if (result != kPackOk) return result;
  spool.Reset();
  return Finish();
}

bool PackJob::Report(const char* format, const char* name) {
  // A run that was asked to stop says only that (CreateArchive does): its writes fail on purpose.
  if (log_.Cancelled()) return false;
  char text[2 * kNameSize];
  Format(text, sizeof(text), format, ShownPathText(name).text);
  log_.Error(text);
  return false;
}

int CreateArchive(const PackOptions& options, const char* archivePath, const char* const* inputs,
                  size_t inputCount, PackLog& log, PackSummary* summary) {
  PackSummary local;
  PackSummary& result = summary != nullptr ? *summary : local;
  result = PackSummary();
  // Workers report beside the writer: every call reaches `log` one at a time.
  SerialPackLog serial(log);
  PackJob run(options, serial, result);
  const int code = run.Execute(archivePath, inputs, inputCount);
  // A break makes the writes fail on purpose; the run says once why it ended.
  if (code == kPackFailed && log.Cancelled()) {
    log.Error("Interrupted: no archive written");
    return kPackCancelled;
  }
  return code == kPackFailed ? run.Failure() : code;
}
