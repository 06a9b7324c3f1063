#include "database_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <sstream>

#include "cluster_copy.h"

namespace sqlany {

namespace {

std::string Failure(const std::string& what, const std::string& path) {
  return what + " \"" + path + "\": " + std::strerror(errno);
}

}  // namespace

bool ReadDatabaseFile(const std::string& hostPath, DatabaseFileHeader* header, std::string* error) {
  int fd = ::open(hostPath.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    *error = Failure("cannot open database file", hostPath);
    return false;
  }
  std::string page(kDatabaseHeaderBytes, '\0');
  ssize_t got = ::read(fd, page.data(), page.size());
  ::close(fd);
  if (got < 0) {
    *error = Failure("cannot read database file", hostPath);
    return false;
  }
  page.resize(static_cast<std::size_t>(got));
  page.resize(std::strlen(page.c_str()));
  std::istringstream lines(page);
  std::string line;
  if (!std::getline(lines, line) || line != kDatabaseFileMagic) {
    *error = "\"" + hostPath + "\" is not a database file of this engine (bad header)";
    return false;
  }
  *header = DatabaseFileHeader{};
  while (std::getline(lines, line)) {
    auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    std::string key = line.substr(0, eq), value = line.substr(eq + 1);
    if (key == "database") header->database = value;
    else if (key == "page_size") header->pageSize = static_cast<unsigned>(std::strtoul(value.c_str(), nullptr, 10));
    else if (key == "log") header->logPath = value;
    else if (key == "instance") header->instance = value;
  }
  if (ClusterDatabaseName(header->database) != header->database || header->database.empty() ||
      header->pageSize < 512 || header->pageSize > 65536 ||
      (!header->instance.empty() && !ValidClusterCopyName(header->instance))) {
    *error = "\"" + hostPath + "\" has a damaged database header";
    return false;
  }
  return true;
}

bool WriteDatabaseFile(const std::string& hostPath, const DatabaseFileHeader& header,
                       std::string* error) {
  std::string text = std::string(kDatabaseFileMagic) + "\ndatabase=" + header.database +
                     "\npage_size=" + std::to_string(header.pageSize) + "\n";
  if (!header.logPath.empty()) text += "log=" + header.logPath + "\n";
  if (!header.instance.empty()) text += "instance=" + header.instance + "\n";
  if (text.size() >= kDatabaseHeaderBytes) {
    *error = "database header too long for \"" + hostPath + "\"";
    return false;
  }
  text.resize(kDatabaseHeaderBytes, '\0');
  int fd = ::open(hostPath.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) {
    *error = Failure("cannot write database file", hostPath);
    return false;
  }
  bool ok = ::pwrite(fd, text.data(), text.size(), 0) == static_cast<ssize_t>(text.size());
  if (!ok) *error = Failure("cannot write database file", hostPath);
  ::close(fd);
  return ok;
}

bool GrowDatabaseFile(const std::string& hostPath, std::uint64_t bytes, std::string* error) {
  struct stat st{};
  if (::stat(hostPath.c_str(), &st) != 0) {
    *error = Failure("cannot find database file", hostPath);
    return false;
  }
  if (static_cast<std::uint64_t>(st.st_size) >= bytes) return true;
  if (::truncate(hostPath.c_str(), static_cast<off_t>(bytes)) != 0) {
    *error = Failure("cannot grow database file", hostPath);
    return false;
  }
  return true;
}

std::string ClusterDatabaseName(const std::string& databaseName) {
  if (databaseName.empty() || databaseName.size() > 63) return "";
  std::string out;
  for (char c : databaseName) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    bool ok = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
    if (!ok) return "";
    out += c;
  }
  if (out == "postgres" || out.rfind("template", 0) == 0 || out.rfind("sa_", 0) == 0) return "";
  return out;
}

}  // namespace sqlany
