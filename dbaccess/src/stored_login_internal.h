// The stored-login reader and writer as the library's other parts use them.
#pragma once
#include <string>

#include "win/registry.h"

namespace tabulor {

struct StoredLogin {
  char16_t userName[128] = {};
  char16_t password[128] = {};
  ~StoredLogin();  // wipes the password
};

// VXdb_GetLogin into a record of our own.
int ReadStoredLogin(const char16_t* loginKey, StoredLogin& login);

// The configured pass phrase of the store; false when the secrets store
// refuses (its Windows error code in *error).
bool LoginPassPhrase(std::u16string& phrase, win::DWORD* error);

// The connection to the local machine's HKLM (as a remote-registry
// connection to this computer). ERROR_SUCCESS or the Windows error code.
win::LONG ConnectLocalMachine(win::HKEY* root);

}  // namespace tabulor
