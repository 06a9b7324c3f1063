/*
 * Converts backup entries to and from JSON and lists the backups held in a disk device's folder or
 * recorded in a tape's catalog file. ToJson and FromJson carry every text field as UTF-8 plus the
 * numeric result and dataKB. Any parse or field error becomes an empty optional, never an
 * exception. A disk listing reads each entry file in the folder and keeps it only when it parses,
 * matches the class, carries the id its file is named for and has its archive beside it, then
 * sorts the result by id. A tape's catalog is one JSON array that is rewritten whole, and
 * FillListItem copies an entry into the client's fixed-size record.
 */
#include "backup_catalog.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "win/machine.h"
#include "win/text.h"

namespace backupserver {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

// These keys are the ones FromJson reads back, so renaming a key here means renaming it there too.
json ToJson(const BackupEntry& e) {
  auto u = [](const std::u16string& text) { return win::ToUtf8(text); };
  return json{{"id", u(e.id)},           {"name", u(e.name)},         {"class", u(e.backupClass)},
              {"specification", u(e.specification)}, {"version", u(e.version)}, {"date", u(e.date)},
              {"time", u(e.time)},       {"computer", u(e.computer)}, {"database", u(e.database)},
              {"databaseFile", u(e.databaseFile)},  {"result", e.result}, {"dataKB", e.dataKB}};
}

std::optional<BackupEntry> FromJson(const json& j) {
  try {
    // j.at throws on a missing field and get throws on a wrong type; both land in the catch below
    // and give nullopt.
    auto text = [&](const char* field) { return win::FromUtf8(j.at(field).get<std::string>()); };
    BackupEntry e;
    e.id = text("id");
    e.name = text("name");
    e.backupClass = text("class");
    e.specification = text("specification");
    e.version = text("version");
    e.date = text("date");
    e.time = text("time");
    e.computer = text("computer");
    e.database = text("database");
    e.databaseFile = text("databaseFile");
    e.result = j.at("result").get<std::int32_t>();
    e.dataKB = j.at("dataKB").get<std::uint64_t>();
    // An entry with an empty id is rejected, since the id names both of its files.
    if (e.id.empty()) return std::nullopt;
    return e;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// If the file cannot be opened the result is an empty string, which json::parse then rejects, so
// callers see no entry rather than an error.
std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// An empty class matches every entry.
bool OfClass(const BackupEntry& e, const std::u16string& backupClass) {
  return backupClass.empty() || e.backupClass == backupClass;
}

}  // namespace

// Pretty-printed with a two-space indent and a trailing newline.
std::string EntryJson(const BackupEntry& entry) { return ToJson(entry).dump(2) + "\n"; }

std::optional<BackupEntry> ParseEntry(const std::string& text) {
  try {
    return FromJson(json::parse(text));
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::string ArchivePath(const std::string& folder, const std::u16string& id) {
  return folder + "/" + win::ToUtf8(id) + kArchiveExtension;
}

std::string EntryPath(const std::string& folder, const std::u16string& id) {
  return folder + "/" + win::ToUtf8(id) + ".json";
}

std::vector<BackupEntry> DiskBackups(const std::string& folder, const std::u16string& backupClass) {
  std::vector<BackupEntry> entries;
  std::error_code ec;
  // With an error code, a missing or unreadable folder gives an empty range, so the list is just
  // empty.
  for (const auto& file : fs::directory_iterator(folder, ec)) {
    if (file.path().extension() != ".json" || !file.is_regular_file(ec)) continue;
    auto entry = ParseEntry(ReadWhole(file.path().string()));
    // The file's stem must equal the id inside it, so a copied or renamed entry file is not listed
    // under a second name.
    if (!entry || !OfClass(*entry, backupClass) || file.path().stem().string() != win::ToUtf8(entry->id)) continue;
    if (!fs::is_regular_file(ArchivePath(folder, entry->id), ec)) continue;
    entries.push_back(std::move(*entry));
  }
  // Ids compare by UTF-16 code units.
  std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.id < b.id; });
  return entries;
}

bool WriteDiskEntry(const std::string& folder, const BackupEntry& entry) {
  return win::WriteFileWhole(EntryPath(folder, entry.id), EntryJson(entry));
}

void RemoveDiskBackup(const std::string& folder, const std::u16string& id) {
  std::error_code ec;
  fs::remove(EntryPath(folder, id), ec);  // unlisted first, then gone
  fs::remove(ArchivePath(folder, id), ec);
}

std::vector<BackupEntry> TapeBackups(const std::string& mediumFile, const std::u16string& backupClass) {
  std::vector<BackupEntry> entries;
  try {
    // A missing or malformed catalog is swallowed by the catch and gives an empty list; single
    // items that fail FromJson are skipped while the rest are kept.
    const json list = json::parse(ReadWhole(mediumFile + ".json"));
    for (const auto& item : list)
      if (auto entry = FromJson(item); entry && OfClass(*entry, backupClass)) entries.push_back(std::move(*entry));
  } catch (const std::exception&) {
  }
  return entries;
}

bool WriteTapeCatalog(const std::string& mediumFile, const std::vector<BackupEntry>& entries) {
  json list = json::array();
  for (const auto& e : entries) list.push_back(ToJson(e));
  return win::WriteFileWhole(mediumFile + ".json", list.dump(2) + "\n");
}

void FillListItem(const BackupEntry& entry, rescuvault::BackupListItem* item) {
  *item = rescuvault::BackupListItem{};
  // Copies at most chars - 1 characters and always writes the terminator: a 10-character text in
  // an 8-character field keeps 7 and puts 0 at index 7; the item was reset just before, so the
  // space after it is zero.
  auto put = [](char16_t* field, std::size_t chars, const std::u16string& text) {
    const std::size_t n = std::min(text.size(), chars - 1);
    text.copy(field, n);
    field[n] = 0;
  };
  put(item->version, rescuvault::kBackupVersionChars, entry.version);
  put(item->id, rescuvault::kBackupIdChars, entry.id);
  put(item->date, rescuvault::kBackupDateChars, entry.date);
  item->result = entry.result;
}

}  // namespace backupserver
