// The engine's file-system filter: every deletion of a file of the machine
// asks the engine first (win/file_filters.h, engine/database_file_deletion.h).
#include <exception>

#include "database_file_deletion.h"
#include "win/text.h"
#include "win/types.h"

extern "C" __attribute__((visibility("default"))) win::DWORD SvFilterDeleteFile(const char16_t* windowsPath,
                                                                                const char* hostPath) {
  try {
    return sqlany::PrepareFileDeletion(win::ToUtf8(windowsPath ? windowsPath : u""), hostPath ? hostPath : "");
  } catch (const std::exception&) {
    return win::ERROR_ACCESS_DENIED;  // undecided: the file stays
  }
}
