/*
 * Each question writes straight into the caller's Password and the result is read back from there,
 * so after an empty answer the next call asks again.
 */
#include "extract/RunPasswords.h"

#include "host/Application.h"

const char* RunPasswords::HeaderPassword(const char* archiveName) {
  if (password_.IsEmpty()) {
    App().AskPassword(PasswordKind::Archive, archiveName, password_.Buffer(), kPasswordSize);
  }
  return password_.Text();
}

bool RunPasswords::ForEntry(const char* name) {
  if (password_.IsEmpty()) App().AskPassword(PasswordKind::File, name, password_.Buffer(), kPasswordSize);
  return !password_.IsEmpty();
}
