// `zeb a --sfxmsg-template [MODULE]`: prints the message block template of a module.
#pragma once

// Prints the template for the module file `module`; returns the exit code.
int PrintMessageTemplate(const char* module);
