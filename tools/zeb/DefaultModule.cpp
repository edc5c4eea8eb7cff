/*
 * Builds the candidate paths of the module from the program's own folder and picks the first that
 * is a file. DefaultModulePlaces puts the paths together with JoinRelative, and FirstExisting then
 * looks for them on disk.
 */
#include "DefaultModule.h"

#include "ProgramFolder.h"
#include "platform/FileSystem.h"
#include "platform/Paths.h"

namespace {

#ifdef _WIN32
const char kSeparator = '\\';
#else
const char kSeparator = '/';
#endif

const char kModuleName[] = "zebsfx.exe";

}  // namespace

std::string JoinRelative(const std::string& folder, const char* relative) {
  std::string joined = folder;
  const char* rest = relative;
  while (rest[0] == '.' && rest[1] == '.' && (IsSeparator(rest[2]) || rest[2] == 0)) {
    if (joined.size() < 2) return std::string();
    // The search starts before the closing separator: "/usr/bin/" with "../share/zeb/" is cut to
    // "/usr/" and becomes "/usr/share/zeb/".
    const size_t cut = joined.find_last_of("/\\", joined.size() - 2);
    if (cut == std::string::npos) return std::string();
    joined.resize(cut + 1);
    rest += rest[2] != 0 ? 3 : 2;
  }
  for (; *rest != 0; ++rest) joined += IsSeparator(*rest) ? kSeparator : *rest;
  if (!joined.empty() && !IsSeparator(joined.back())) joined += kSeparator;
  return joined;
}

std::vector<ModulePlace> DefaultModulePlaces() {
  char folder[kNameSize];
  if (!ProgramFolder(folder, sizeof folder)) return {};
  std::vector<ModulePlace> places;
  const std::string data = JoinRelative(folder, ZEB_MODULE_FOLDER);
  // A relative path that climbs above the root leaves only the place beside the program.
  if (!data.empty()) places.push_back({data + kModuleName, "installed with zeb"});
  places.push_back({std::string(folder) + kModuleName, "beside zeb"});
  return places;
}

// The result points into `places`, so the vector must outlive it unchanged.
const ModulePlace* FirstExisting(const std::vector<ModulePlace>& places) {
  for (const ModulePlace& place : places) {
    const uint32_t attributes = ReadAttributes(place.path.c_str(), nullptr);
    if (attributes != kNoAttributes && !IsDirectoryAttr(attributes)) return &place;
  }
  return nullptr;
}
