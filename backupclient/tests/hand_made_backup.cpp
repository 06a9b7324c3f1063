/*
 * Builds backups by hand for the restore tests. WriteHandMadeBackup renders one catalog entry as
 * indented JSON. It writes that entry as the first and the last member of a zstd-compressed
 * restricted pax archive, with the caller's members between them, and writes it again beside the
 * archive as <id>.json. DumpOfDatabase runs pg_dump against the test engine's socket and returns
 * the bytes that a caller places in a member. Failures are reported through gtest expectations and
 * assertions, not through return values.
 */
#include "hand_made_backup.h"

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "admin_session.h"
#include "cluster.h"
#include "test_engine.h"

namespace rvtest {
namespace {

// The time field comes from the id's last four characters, so an id ending in 2140 gives "21:40".
// An id shorter than four characters makes substr throw. The name field repeats the id.
std::string EntryText(const HandMadeBackup& b) {
  return nlohmann::json{{"id", b.id},       {"name", b.id},         {"class", "QCE_System"},
                        {"specification", "QRASystemBackup"},       {"version", b.version},
                        {"date", "2026/12/17"}, {"time", b.id.substr(b.id.size() - 4, 2) + ":" + b.id.substr(b.id.size() - 2)},
                        {"computer", "SVDEMO01"}, {"database", b.database}, {"databaseFile", b.databaseFile},
                        {"result", 4},          {"dataKB", 1}}
             .dump(2) +
         "\n";
}

// Directories get size 0 and no data, and regular files get the size of their bytes. An empty
// regular file writes only its header. The mtime is the time of writing.
void Add(archive* a, const HandMember& m) {
  archive_entry* entry = archive_entry_new();
  archive_entry_set_pathname(entry, m.name.c_str());
  archive_entry_set_filetype(entry, m.directory ? AE_IFDIR : AE_IFREG);
  archive_entry_set_perm(entry, m.mode);
  archive_entry_set_size(entry, m.directory ? 0 : static_cast<la_int64_t>(m.bytes.size()));
  archive_entry_set_mtime(entry, ::time(nullptr), 0);
  // EXPECT rather than ASSERT keeps the function going, so the entry is still freed after a failed
  // header.
  EXPECT_EQ(archive_write_header(a, entry), ARCHIVE_OK) << archive_error_string(a);
  if (!m.directory && !m.bytes.empty()) {
    EXPECT_EQ(archive_write_data(a, m.bytes.data(), m.bytes.size()), static_cast<la_ssize_t>(m.bytes.size()));
  }
  archive_entry_free(entry);
}

}  // namespace

void WriteHandMadeBackup(const svtest::TestMachine& machine, const std::string& windowsFolder,
                         const HandMadeBackup& backup) {
  // HostPath turns the machine's Windows folder into the host directory that holds it. Missing
  // parents are created.
  const std::string folder = machine.HostPath(windowsFolder);
  std::filesystem::create_directories(folder);
  const std::string entry = EntryText(backup);
  archive* a = archive_write_new();
  // An ASSERT here returns from WriteHandMadeBackup before any archive file is opened or written.
  ASSERT_EQ(archive_write_set_format_pax_restricted(a), ARCHIVE_OK);
  ASSERT_EQ(archive_write_add_filter_zstd(a), ARCHIVE_OK);
  // The archive is named <id>.tar.zst, the name the restore looks up by the backup's id.
  ASSERT_EQ(archive_write_open_filename(a, (folder + "/" + backup.id + ".tar.zst").c_str()), ARCHIVE_OK);
  // The same entry text opens and closes the archive, so the opening manifest, the closing
  // manifest and the catalog entry all agree.
  Add(a, {"SVBACKUP.json", entry});
  for (const auto& m : backup.members) Add(a, m);
  Add(a, {"SVBACKUP.end.json", entry});
  EXPECT_EQ(archive_write_close(a), ARCHIVE_OK);
  archive_write_free(a);
  // The catalog entry beside the archive is written last, after the archive is closed.
  std::ofstream(folder + "/" + backup.id + ".json") << entry;
}

// mkstemp creates an empty file with a unique name. Its descriptor is closed at once because
// pg_dump reopens the path through --file.
std::string DumpOfDatabase(const std::string& database) {
  char path[] = "/tmp/svdumpXXXXXX";
  const int fd = ::mkstemp(path);
  EXPECT_GE(fd, 0);
  ::close(fd);
  const std::string bin = sqlany::PostgresBinDir() + "/pg_dump";
  const std::string socket = svtest::TestEngine::Get().SocketDir();
  const std::string file = std::string("--file=") + path, name = "--dbname=" + database;
  // The child runs pg_dump over the engine's socket directory as the admin role. It writes a
  // custom-format, uncompressed dump that carries its own CREATE DATABASE. If execl fails, the
  // child exits with 127.
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::execl(bin.c_str(), bin.c_str(), "-h", socket.c_str(), "-U", sqlany::kAdminRole, "--format=custom",
            "--compress=0", "--create", file.c_str(), name.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  // A failed dump is only reported, and the file is still read, so the result may be empty or
  // partial.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "pg_dump of " << database;
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  // The temporary file is removed once its bytes have been copied out.
  std::remove(path);
  return bytes.str();
}

}  // namespace rvtest
