#include "sfx/ScriptSettings.h"

#include "platform/Memory.h"
#include "platform/Strings.h"

void ScriptText::Append(const char* piece, size_t limit) {
  size_t add = StrLen(piece);
  if (length_ >= limit) {
    add = 0;
  } else if (add > limit - length_) {
    add = limit - length_;
  }
  if (data_ == nullptr || length_ + add + 1 > capacity_) {
    size_t wanted = length_ + add + 1;
    size_t grown = capacity_ + capacity_ / 2 + 64;
    if (grown > wanted) wanted = grown;
    char* fresh = static_cast<char*>(Realloc(data_, wanted));
    if (fresh == nullptr) RaiseOutOfMemory();
    data_ = fresh;
    capacity_ = wanted;
  }
  MemCopy(data_ + length_, piece, add);
  length_ += add;
  data_[length_] = 0;
}

void ScriptText::Assign(const char* text) {
  length_ = 0;
  if (data_ != nullptr) data_[0] = 0;
  Append(text);
}

void ScriptText::Release() {
  Free(data_);
  data_ = nullptr;
  length_ = capacity_ = 0;
}

namespace {

ScriptSettings settings;

}  // namespace

ScriptSettings& Settings() { return settings; }

void ResetSettings() {
  settings.silentMode = 0;
  settings.silentFromCommandLine = false;
  settings.overwriteAll = false;
  settings.skipExisting = false;
  settings.tempMode = false;
  settings.tempDeclined = false;
  settings.savePath = false;
  settings.introText.Release();
  settings.licenseText.Release();
  MemFill(settings.scriptPath, 0, sizeof settings.scriptPath);
}
