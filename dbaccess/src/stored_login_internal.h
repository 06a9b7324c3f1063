// The stored-login reader and writer as the library's other parts use them.
#pragma once
#include <initializer_list>
#include <string>
#include <vector>

#include "win/registry.h"

namespace tabulor {

struct StoredLogin {
  char16_t userName[128] = {};
  char16_t password[128] = {};
  ~StoredLogin();  // wipes the password
};

// Wipes the texts it watches, all their storage, when its scope ends: on
// every way out, early returns and exceptions included. Declare it after
// the texts, so that it runs before they are freed.
class WipeOnExit {
 public:
  explicit WipeOnExit(std::initializer_list<std::u16string*> texts) : texts_(texts) {}
  ~WipeOnExit();
  WipeOnExit(const WipeOnExit&) = delete;
  WipeOnExit& operator=(const WipeOnExit&) = delete;

 private:
  std::vector<std::u16string*> texts_;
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
