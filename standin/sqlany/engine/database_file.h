// A database file ("D:\Orvane\database\vorndat1.db") is a real file of the
// simulated drive that stands for one database of the engine's cluster. Its
// first page is a text header:
//
//   SQLANY-SV-DB 1
//   database=vorndat1        the cluster's database it stands for
//   page_size=4096
//   log=D:\Orvane\database\vornlog1.log      (optional: the transaction log)
//   instance=1a2b3c4d        (optional: the database is in that copy of the
//                            cluster, with a server of its own; cluster_copy.h)
//
// followed by zero bytes; the rest of the file is sparse, so that the file is
// as large as the database's pages while holding only the header.
#pragma once
#include <cstdint>
#include <string>

namespace sqlany {

inline constexpr const char* kDatabaseFileMagic = "SQLANY-SV-DB 1";
inline constexpr std::uint64_t kDatabaseHeaderBytes = 4096;

struct DatabaseFileHeader {
  std::string database;
  unsigned pageSize = 4096;
  std::string logPath;
  std::string instance = {};  // "" for a database of the engine's own cluster
};

// False with a message naming the file when it is missing, unreadable or
// not a database file of this engine (a damaged or foreign header).
bool ReadDatabaseFile(const std::string& hostPath, DatabaseFileHeader* header, std::string* error);
// Writes the header page, keeping the file at least one page long.
bool WriteDatabaseFile(const std::string& hostPath, const DatabaseFileHeader& header,
                       std::string* error);
// Makes the file at least `bytes` long (sparse); it never shrinks.
bool GrowDatabaseFile(const std::string& hostPath, std::uint64_t bytes, std::string* error);

// A cluster database name for an engine database name: lower case, letters,
// digits and '_' only; empty when the name cannot be one.
std::string ClusterDatabaseName(const std::string& databaseName);

}  // namespace sqlany
