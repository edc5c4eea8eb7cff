/*
 * Loads a whole module into memory, lets MakeMessageTemplate build the text from those bytes and
 * writes it to standard output. An open failure and a module that yields no template end with
 * different exit codes.
 */
#include "MessageTemplateOutput.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Commands.h"
#include "ConsoleText.h"
#include "OutputText.h"
#include "ToolFiles.h"
#include "host/ErrorReporter.h"
#include "pack/MessageTemplate.h"

int PrintMessageTemplate(const char* module) {
  std::FILE* file = OpenForReading(module);
  if (file == nullptr) {
    PrintText(stderr, "zeb: Cannot open the module %s: %s\n", module, std::strerror(errno));
    return kExitOpen;
  }
  std::vector<uint8_t> image;
  uint8_t chunk[8192];
  size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) image.insert(image.end(), chunk, chunk + got);
  std::fclose(file);
  std::string text, error;
  if (!MakeMessageTemplate(image, &text, &error)) {
    PrintText(stderr, "zeb: %s: %s\n", module, error.c_str());
    return kExitFatal;
  }
  text = ForTextStream(text);
  // Written by length, so percent signs or zero bytes in the template go out as they are.
  std::fwrite(text.data(), 1, text.size(), stdout);
  return CheckedOutput(kExitSuccess);
}
