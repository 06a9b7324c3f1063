// A process that binds tabulor by name at run time, as the wizard and the
// product's scripts do, loads one file through the bulk-copy library (the
// database type other than the SQL Anywhere family) and exits: tabulor's
// unload then frees the bulk-copy library, after the exit handlers of every
// library bound at run time have run.
// Usage: bulk_load_exit_probe <table> <data file>; the login is the stored
// login "zeph". Prints the rows loaded; answers 0 only when all went well.
#include <dlfcn.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <string>

#include "tabulor.h"
#include "vavivid.h"

namespace {

std::u16string Wide(const char* text) {
  std::u16string out;
  for (const char* c = text; *c; ++c) out += static_cast<char16_t>(static_cast<unsigned char>(*c));
  return out;
}

template <class Function>
Function* Entry(void* library, const char* name) {
  return reinterpret_cast<Function*>(dlsym(library, name));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return 64;
  std::filesystem::path program = std::filesystem::canonical("/proc/self/exe");
  std::string path = (program.parent_path().parent_path() / "lib" / "libtabulor.so").string();
  void* tabulor = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!tabulor) return 1;
  auto getLogin = Entry<decltype(VXdb_GetLogin)>(tabulor, "VXdb_GetLogin");
  auto setType = Entry<decltype(VXdb_SetDatabaseType)>(tabulor, "VXdb_SetDatabaseType");
  auto init = Entry<decltype(VXdb_BulkCopyInit)>(tabulor, "VXdb_BulkCopyInit");
  auto copy = Entry<decltype(VXdb_BulkCopy)>(tabulor, "VXdb_BulkCopy");
  auto cleanup = Entry<decltype(VXdb_BulkCopyCleanup)>(tabulor, "VXdb_BulkCopyCleanup");
  if (!getLogin || !setType || !init || !copy || !cleanup) return 1;

  char16_t user[kStoredLoginChars + 1] = {};
  char16_t password[kStoredLoginChars + 1] = {};
  if (getLogin(u"zeph", user, password) != 0) return 2;
  setType(VXDB_TYPE_OTHER);
  int handle = -1;
  int rc = init(u"vorn", user, password, &handle);
  std::fill(std::begin(password), std::end(password), u'\0');
  if (rc != 0) return 3;
  std::u16string table = Wide(argv[1]), file = Wide(argv[2]);
  int rows = 0;
  if (copy(handle, table.c_str(), file.c_str(), 1, DBL_OPTION_CHARACTER, u",", &rows) != 0) return 4;
  if (cleanup(handle) != 0) return 5;
  std::printf("%d\n", rows);
  return 0;
}
