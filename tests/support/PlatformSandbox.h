// A temporary folder for platform tests, handing out names in the engine's form ('\' separators
// on every system) and in the native form that std::filesystem checks use.
#pragma once

#include <string>

#include "platform/Types.h"

namespace zebtest {

class PlatformSandbox {
 public:
  PlatformSandbox();
  ~PlatformSandbox();
  PlatformSandbox(const PlatformSandbox&) = delete;
  PlatformSandbox& operator=(const PlatformSandbox&) = delete;

  // The folder in engine form, without a trailing separator.
  const std::string& Root() const { return root_; }
  // `relative` (with '\' separators) inside the folder, in engine form.
  std::string Path(const std::string& relative) const;
  // An engine-form name as the operating system spells it.
  static std::string Native(const std::string& engineName);

  void WriteText(const std::string& relative, const std::string& content) const;
  std::string ReadText(const std::string& relative) const;
  bool ExistsNative(const std::string& relative) const;
  bool IsFolderNative(const std::string& relative) const;

 private:
  std::string root_;
};

// UTF-8 text to the engine's 16-bit form.
std::u16string Wide(const std::string& utf8);

}  // namespace zebtest
