// MigrateLdapSuffix: the directory server's naming suffix from its
// configuration file into the registry. It never fails the install: every
// failure but the registry write's is logged and answers 0.
#include <cstdio>
#include <string>

#include "install_log.h"
#include "kitwright/registry_values.h"
#include "legacy_migrations.h"
#include "win/files.h"
#include "win/registry.h"

namespace schemora {

namespace {

constexpr const char* kConfigurationFile = "d:\\orvane\\data\\slapd.odbc.conf";
constexpr const char* kSuffixKey = "Software\\Orvane\\Zelk\\QMLDAPSRV";
constexpr const char* kSuffixValue = "LdapSuffix";

// The next line without its end (LF or CR LF); false at the end of the
// file. Lines are read whole whatever their length, and a last line
// without a line end is a line too.
bool NextLine(std::FILE* file, std::string* line) {
  line->clear();
  int c;
  while ((c = std::fgetc(file)) != EOF && c != '\n') line->push_back(static_cast<char>(c));
  if (c == EOF && line->empty()) return false;
  if (!line->empty() && line->back() == '\r') line->pop_back();
  return true;
}

bool IsSuffixLine(const std::string& line) {
  if (line.empty() || line[0] == '#' || line.size() <= 6) return false;
  static constexpr char kKeyword[] = "suffix";
  for (int i = 0; i < 6; ++i)
    if (std::tolower(static_cast<unsigned char>(line[static_cast<std::size_t>(i)])) != kKeyword[i]) return false;
  return true;
}

}  // namespace

int MigrateLdapSuffix() {
  std::FILE* file = win::OpenFileA(kConfigurationFile, "rb");
  if (!file) {
    LogError(kDatabaseSource, std::string("Cannot open the configuration file slapd.odbc.conf"));
    return 0;
  }
  std::string line;
  bool found = false;
  while (!found && NextLine(file, &line)) found = IsSuffixLine(line);
  std::fclose(file);
  if (!found) {
    LogError(kDatabaseSource, std::string("No Suffix keyword found in the file"));
    return 0;
  }
  std::size_t first = line.find('"');
  if (first == std::string::npos) {
    LogError(kDatabaseSource, std::string("First Quote not found in Suffix"));
    return 0;
  }
  std::size_t second = line.find('"', first + 1);
  if (second == std::string::npos) {
    LogError(kDatabaseSource, std::string("Second Quote not found in Suffix"));
    return 0;
  }
  // The suffix is stored whole, however long; with its terminator, so that
  // every reader of the REG_SZ value finds where it ends.
  std::string suffix = line.substr(first + 1, second - first - 1);
  if (suffix.empty()) {
    LogError(kDatabaseSource, std::string("Suffix has invalid number of characters"));
    return 0;
  }
  int rc = QMSI_SetRegKeyValueA(HKEY_LOCAL_MACHINE, kSuffixKey, kSuffixValue, nullptr, win::REG_SZ,
                                reinterpret_cast<const win::BYTE*>(suffix.c_str()),
                                static_cast<win::DWORD>(suffix.size() + 1), 0);
  if (rc != 0) {
    std::fprintf(stderr, "Failed on QMSI_SetRegKeyValue setting the LDAP Suffix, rc=%d\n", rc);
    return rc;
  }
  return 0;
}

}  // namespace schemora
