#include "release_ledger.h"

#include <cctype>
#include <filesystem>
#include <fstream>

namespace svtool {

namespace {

namespace fs = std::filesystem;

constexpr const char* kSection = "## Releases and their baselines";

std::string Trim(const std::string& text) {
  std::size_t b = 0, e = text.size();
  while (b < e && std::isspace(static_cast<unsigned char>(text[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(text[e - 1]))) --e;
  return text.substr(b, e - b);
}

std::vector<std::string> Cells(const std::string& line) {
  std::vector<std::string> cells;
  std::string text = Trim(line);
  if (text.size() < 2 || text.front() != '|' || text.back() != '|') return cells;
  std::size_t start = 1;
  for (std::size_t bar; (bar = text.find('|', start)) != std::string::npos; start = bar + 1)
    cells.push_back(Trim(text.substr(start, bar - start)));
  return cells;
}

bool IsRelease(const std::string& text) {
  if (text.size() != 11) return false;
  for (std::size_t i = 0; i < text.size(); ++i)
    if (i % 3 == 2 ? text[i] != '.' : !std::isdigit(static_cast<unsigned char>(text[i]))) return false;
  return true;
}

bool ParseRow(const std::vector<std::string>& cells, LadderRelease* row, std::string* error) {
  std::string file = cells[2];
  if (file.size() > 2 && file.front() == '`' && file.back() == '`') file = file.substr(1, file.size() - 2);
  row->baseline = file;
  row->release = cells[1];
  if (!IsRelease(row->release)) {
    *error = "\"" + row->release + "\" is not a release (nn.nn.nn.nn)";
    return false;
  }
  if (cells[0] == "target") {
    row->group = 0;
  } else {
    row->group = std::atoi(cells[0].c_str());
    if (row->group < 1 || std::to_string(row->group) != cells[0]) {
      *error = "release " + row->release + ": \"" + cells[0] + "\" is not a group";
      return false;
    }
  }
  if (file.size() < 5 || file.substr(file.size() - 4) != ".sql" || !IsRelease(file.substr(0, file.size() - 4))) {
    *error = "release " + row->release + ": \"" + file + "\" is not a baseline file (<release>.sql)";
    return false;
  }
  return true;
}

bool Check(const std::vector<LadderRelease>& rows, const std::string& folder, std::string* error) {
  if (rows.size() < 2 || rows.back().group != 0) {
    *error = "the table must list the ladder's releases and end with the target";
    return false;
  }
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const LadderRelease& r = rows[i];
    const LadderRelease* before = i ? &rows[i - 1] : nullptr;
    bool own = r.baseline == r.release + ".sql";
    if (before && CompareReleases(before->release, r.release) >= 0) {
      *error = "release " + r.release + " does not follow " + before->release;
      return false;
    }
    if (r.group == 0 && i + 1 != rows.size()) {
      *error = "only the last row is the target";
      return false;
    }
    bool firstOfGroup = !before || r.group == 0 || r.group != before->group;
    if (before && r.group != 0 && r.group != before->group && r.group != before->group + 1) {
      *error = "release " + r.release + ": group " + std::to_string(r.group) + " after group " +
               std::to_string(before->group);
      return false;
    }
    if (firstOfGroup && !own) {
      *error = "release " + r.release + " begins a group and needs a file of its own";
      return false;
    }
    if (!own && r.baseline != before->baseline) {
      *error = "release " + r.release + " is made by neither its own file nor the one before it";
      return false;
    }
    std::error_code ec;
    if (own && !fs::is_regular_file(fs::path(folder) / r.baseline, ec)) {
      *error = "release " + r.release + ": " + r.baseline + " is missing";
      return false;
    }
  }
  return true;
}

int Part(const std::string& release, std::size_t index) {
  std::size_t start = 0;
  for (std::size_t i = 0; i < index && start != std::string::npos; ++i) {
    start = release.find('.', start);
    if (start != std::string::npos) ++start;
  }
  return start == std::string::npos ? -1 : std::atoi(release.c_str() + start);
}

}  // namespace

bool ReleaseLedger::IsLedger(const std::string& folder) {
  std::ifstream in(fs::path(folder) / "README.md", std::ios::binary);
  for (std::string line; std::getline(in, line);)
    if (Trim(line) == kSection) return true;
  return false;
}

bool ReleaseLedger::Read(const std::string& folder, ReleaseLedger* ledger, std::string* error) {
  std::string path = (fs::path(folder) / "README.md").string();
  std::ifstream in(path);
  if (!in) {
    *error = "cannot read the ledger " + path;
    return false;
  }
  std::vector<LadderRelease> rows;
  bool inSection = false;
  int lineNo = 0;
  for (std::string line; std::getline(in, line);) {
    ++lineNo;
    if (line.rfind("## ", 0) == 0) {
      if (inSection) break;
      inSection = Trim(line) == kSection;
      continue;
    }
    std::vector<std::string> cells = Cells(line);
    if (!inSection || cells.size() != 3 || cells[0] == "group" || cells[0].find("---") != std::string::npos)
      continue;
    LadderRelease row;
    if (!ParseRow(cells, &row, error)) {
      *error = path + ": line " + std::to_string(lineNo) + ": " + *error;
      return false;
    }
    rows.push_back(row);
  }
  if (!Check(rows, folder, error)) {
    *error = path + ": " + *error;
    return false;
  }
  ledger->folder_ = folder;
  ledger->releases_ = std::move(rows);
  return true;
}

const LadderRelease* ReleaseLedger::Find(const std::string& release) const {
  for (const auto& r : releases_)
    if (r.release == release) return &r;
  return nullptr;
}

std::vector<const LadderRelease*> ReleaseLedger::Baselines() const {
  std::vector<const LadderRelease*> files;
  for (const auto& r : releases_)
    if (r.baseline == r.release + ".sql") files.push_back(&r);
  return files;
}

std::vector<std::string> ReleaseLedger::Chain(const std::string& release) const {
  std::vector<std::string> files;
  const LadderRelease* wanted = Find(release);
  if (!wanted) return files;
  if (wanted->group == 0) return {(fs::path(folder_) / wanted->baseline).string()};
  for (const auto& r : releases_) {
    if (r.group == 0) break;
    if (r.baseline == r.release + ".sql") files.push_back((fs::path(folder_) / r.baseline).string());
    if (&r == wanted) break;
  }
  return files;
}

std::string SourceSchemaFolder() { return std::string(SV_SOURCE_DIR) + "/machines/schemas"; }

int CompareReleases(const std::string& a, const std::string& b) {
  for (std::size_t i = 0; i < 4; ++i) {
    int x = Part(a, i), y = Part(b, i);
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

}  // namespace svtool
