// `zeb a --sfxmsg-template [MODULE]`: prints the message block template of a module.
#pragma once

// `module` null: the zebsfx.exe beside the tool. Returns the exit code.
int PrintMessageTemplate(const char* module);
