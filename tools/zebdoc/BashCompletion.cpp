#include "BashCompletion.h"

#include <algorithm>
#include <vector>

#include "HelpItems.h"

namespace {

std::string Joined(const std::vector<std::string>& words) {
  std::string joined;
  for (const std::string& word : words) joined += (joined.empty() ? "" : " ") + word;
  return joined;
}

void AddOnce(std::vector<std::string>& to, const std::vector<std::string>& names) {
  for (const std::string& name : names) {
    if (std::find(to.begin(), to.end(), name) == to.end()) to.push_back(name);
  }
}

// The switches whose next argument is a folder ("-d DEST").
std::vector<std::string> FolderSwitches(const HelpTexts& texts) {
  std::vector<std::string> switches;
  for (size_t i = 0; i < texts.commandCount; ++i) {
    for (const HelpItem& item : ReadHelpItems(texts.commands[i].details)) {
      if (item.kind != HelpItem::Kind::Row) continue;
      const SwitchTerm term = ReadSwitchTerm(item.term);
      if (term.value == "DEST") AddOnce(switches, term.names);
    }
  }
  return switches;
}

}  // namespace

std::string BashCompletion(const HelpTexts& texts) {
  std::vector<std::string> commands;
  for (size_t i = 0; i < texts.commandCount; ++i) commands.push_back(texts.commands[i].name);

  std::string script =
      "# bash completion for zeb. Made in the build from the help texts of zeb\n"
      "# (tools/zeb/HelpText.cpp): edit those.\n"
      "_zeb() {\n"
      "  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]} i switches\n"
      "  COMPREPLY=()\n"
      "  if [[ $COMP_CWORD -eq 1 ]]; then\n"
      "    COMPREPLY=($(compgen -W '" + Joined(commands) + " help --help --version' -- \"$cur\"))\n"
      "    return\n"
      "  fi\n"
      "  # After \"--\" every word is a name.\n"
      "  for ((i = 2; i < COMP_CWORD; i++)); do\n"
      "    [[ ${COMP_WORDS[i]} == -- ]] && return\n"
      "  done\n"
      "  case ${COMP_WORDS[1]} in\n"
      "    help)\n"
      "      [[ $COMP_CWORD -eq 2 ]] && COMPREPLY=($(compgen -W '" + Joined(commands) + "' -- \"$cur\"))\n"
      "      return\n"
      "      ;;\n";
  const std::vector<std::string> passwordSwitches = SwitchNames(texts.passwordSwitches);
  for (size_t i = 0; i < texts.commandCount; ++i) {
    std::vector<std::string> switches = SwitchNames(texts.commands[i].details);
    AddOnce(switches, passwordSwitches);
    AddOnce(switches, {"--help"});
    script += "    " + std::string(texts.commands[i].name) + ") switches='" + Joined(switches) + "' ;;\n";
  }
  script +=
      "    *) return ;;\n"
      "  esac\n";
  const std::vector<std::string> folderSwitches = FolderSwitches(texts);
  if (!folderSwitches.empty()) {
    std::string pattern;
    for (const std::string& name : folderSwitches) pattern += (pattern.empty() ? "" : "|") + name;
    script +=
        "  case $prev in\n"
        "    " + pattern + ")\n"
        "      COMPREPLY=($(compgen -d -- \"$cur\"))\n"
        "      return\n"
        "      ;;\n"
        "  esac\n";
  }
  script +=
      "  # Anything else is a name: bash completes it as a file (-o default).\n"
      "  if [[ $cur == -* ]]; then\n"
      "    COMPREPLY=($(compgen -W \"$switches\" -- \"$cur\"))\n"
      "  fi\n"
      "}\n"
      "complete -o default -F _zeb zeb\n";
  return script;
}
