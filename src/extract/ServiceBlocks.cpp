#include "extract/ServiceBlocks.h"

#include "archive/Archive.h"
#include "host/ErrorReporter.h"
#include "extract/ExtractOptions.h"
#include "extract/ServiceData.h"
#include "platform/DiskFile.h"
#include "platform/FileSystem.h"
#include "platform/Memory.h"
#include "platform/OsBackend.h"
#include "platform/Strings.h"
#include "host/Messages.h"

namespace {

constexpr uint32_t kOwnerGroupAndDacl = 0x07;  // owner, group, discretionary list
constexpr uint32_t kSacl = 0x08;               // system audit list
// The fixed head of a self-relative descriptor; the system reads that much before it looks at
// any offset, so a shorter payload would have it read past our buffer.
constexpr size_t kDescriptorHeadSize = 20;

// The token is adjusted once per process; the result says whether audit lists may be set.
bool privilegesTried = false;
bool securityPrivilegeOn = false;

void EnablePrivileges() {
  if (privilegesTried) return;
  privilegesTried = true;
  securityPrivilegeOn = os::EnableSecurityPrivileges();
}

// The stream part of an "STM" block's name, from its service data (UTF-16LE, up to the first
// zero unit). False when it could name anything but a stream of the file it follows: it must
// begin with the stream separator and hold no path separator, or the joined name would reach
// another file, possibly outside the destination.
bool TakeStreamName(const SubHeader& header, wchar16* streamName, size_t capacityUnits) {
  size_t units = header.serviceData.Size() / 2;
  if (units >= capacityUnits) units = capacityUnits - 1;
  if (units > 0) BytesToWide(header.serviceData.Data(), streamName, units);
  streamName[units] = 0;
  if (streamName[0] != ':' || streamName[1] == 0) return false;
  for (const wchar16* p = streamName; *p != 0; ++p) {
    if (*p == '\\' || *p == '/') return false;
  }
  return true;
}

}  // namespace

void ApplyServiceBlock(const ExtractOptions& options, Archive& archive, const char* password,
                       const char* outputName, const wchar16* outputNameW) {
  // A continuation part is read together with its first part; met on its own (the first part
  // was not applied), it is only a fragment of the payload.
  if ((archive.ServiceBlock().flags & kFileSplitBefore) != 0) return;
  if (options.restoreSecurity && StrEqual(archive.ServiceBlock().name, "ACL") == 0) {
    ApplySecurity(archive, password, outputName, outputNameW);
  } else if (StrEqual(archive.ServiceBlock().name, "STM") == 0) {
    ApplyStream(archive, password, outputName, outputNameW);
  }
}

void ApplySecurity(Archive& archive, const char* password, const char* outputName, const wchar16* outputNameW) {
  if (!os::SupportsNtfsServices()) return;
  DynArray<uint8_t> descriptor;
  if (!ReadServiceData(archive, password, &descriptor, nullptr)) return;
  EnablePrivileges();
  const uint32_t information = kOwnerGroupAndDacl | (securityPrivilegeOn ? kSacl : 0);
  const bool applied = descriptor.Size() >= kDescriptorHeadSize &&
                       os::SetFileSecurityDescriptor(outputName, outputNameW, information, descriptor.Data());
  if (!applied) {
    LogErrorIfRunning(GetString(kMsgSecurityNotApplied), outputName);
    Errors().RecordCode(kExitWarning);
  }
}

void ApplyStream(Archive& archive, const char* password, const char* outputName, const wchar16* outputNameW) {
  if (!os::SupportsNtfsServices()) return;

  wchar16 joined[kNameSize];
  size_t targetUnits = 0;
  if (outputNameW != nullptr && outputNameW[0] != 0) {
    targetUnits = StrLenW(outputNameW);
    if (targetUnits + 1 > kNameSize) {
      Errors().RecordCode(kExitCrc);
      return;
    }
    StrCopyW(joined, outputNameW);
  } else if (!ToWide(outputName, joined, kNameSize)) {
    Errors().RecordCode(kExitCrc);
    return;
  } else {
    targetUnits = StrLenW(joined);
  }
  // "a:stream" would name drive a: — the folder prefix keeps a one-letter file a file.
  if (targetUnits == 1) {
    joined[2] = joined[0];
    joined[0] = '.';
    joined[1] = '\\';
    joined[3] = 0;
    targetUnits = 3;
  }

  wchar16 streamName[kNameSize];
  if (!TakeStreamName(archive.ServiceBlock(), streamName, kNameSize)) {
    Errors().RecordCode(kExitCrc);
    return;
  }
  if (targetUnits + StrLenW(streamName) + 1 > kNameSize) {
    Errors().RecordCode(kExitCrc);
    return;
  }
  StrAppendW(joined, streamName);

  // Writing a stream changes the file's times, and a read-only file takes no new stream.
  FoundEntry target;
  const bool found = LookUp(outputName, outputNameW, &target);
  const bool wasReadOnly = found && (target.attributes & kAttrReadOnly) != 0;
  if (wasReadOnly) WriteAttributes(outputName, outputNameW, target.attributes & ~kAttrReadOnly);

  char joined8[kNameSize];
  const char* narrow = ToNarrow(joined, joined8, sizeof joined8) ? joined8 : nullptr;
  {
    DiskFile stream;
    // A stream whose payload fails is deleted as `stream` goes.
    if (stream.CreateReporting(narrow, joined) && ReadServiceData(archive, password, nullptr, &stream)) stream.Close();
  }
  if (Errors().Failure() != kExitSuccess) return;

  if (found) {
    DiskFile file;
    if (file.Open(outputName, outputNameW, true)) {
      os::SetFileTimes(file.handle, &target.rawCreation, &target.rawAccess, &target.rawWrite);
      file.Close();
    }
  }
  if (wasReadOnly) WriteAttributes(outputName, outputNameW, target.attributes);
}
