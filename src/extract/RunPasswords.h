// The password of an extraction run as the reader and the run ask for it: the caller's one
// Password, filled by the application's question the first time an encrypted header or entry
// needs it, then used for everything else in the run (entries and their service blocks alike).
#pragma once

#include "archive/PasswordSource.h"
#include "crypt/Password.h"

class RunPasswords : public PasswordSource {
 public:
  explicit RunPasswords(Password& password) : password_(password) {}

  const char* HeaderPassword(const char* archiveName) override;
  // For the encrypted entry `name`: asks when no password is known. False when there is still
  // none afterwards.
  bool ForEntry(const char* name);
  const char* Text() const { return password_.Text(); }

 private:
  Password& password_;
};
