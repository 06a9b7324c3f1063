// What deleting a file of the machine means to the engine, as on a Windows
// server, where the engine holds the files of its databases open:
//
//   - a database file whose database the engine serves (served_databases.h)
//     or that has connections is refused with ERROR_SHARING_VIOLATION, and so
//     is that database's transaction log (the log its file's header names);
//   - otherwise the cluster's database goes with its file, but only when the
//     file is that database's own: the database records it as its file
//     (setting sqlany.database_file) and the file's header names the
//     database. A header-only copy of a file (a plain file copy of the live
//     database) is deleted as any file, and never drops the live database.
//
// The engine's file-system filter (lib/libsqlanyfs.so, win/file_filters.h)
// asks this of every deletion in every process of the machine. Without a
// running engine nothing is held open, and files go as plain files (their
// databases, if any, stay in the stopped cluster).
#pragma once
#include <string>

#include "win/types.h"

namespace sqlany {

inline constexpr const char16_t* kFileFilterName = u"SQLAnywhere";
inline constexpr const char16_t* kFileFilterLibrary = u"sqlanyfs.dll";

// ERROR_SUCCESS when the file may go (its database, if it is one's own, has
// been dropped), else the Windows error the deletion fails with.
win::DWORD PrepareFileDeletion(const std::string& windowsPath, const std::string& hostPath);

// Registers the engine's filter in the current machine (the engine does it as
// it starts, a test machine as it is attached to the test engine).
win::DWORD RegisterEngineFileFilter();

}  // namespace sqlany
