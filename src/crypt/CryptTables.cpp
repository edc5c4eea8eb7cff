#include "crypt/CryptTables.h"

#include "crypt/Aes.h"
#include "crypt/AesBackend.h"
#include "crypt/AesEncryptor.h"
#include "crypt/Sha1Backend.h"

void InitCryptTables() {
  AesDecryptor::InitTables();
  AesEncryptor::InitTables();
  AesHardwareAvailable();
  Sha1HardwareAvailable();
}
