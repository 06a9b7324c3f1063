// A file-system filter for the tests of the seam (file_filters.h): it holds
// every file whose name ends in ".held" in use, and lets anything else go.
#include <string>

#include "win/types.h"

extern "C" __attribute__((visibility("default"))) win::DWORD SvFilterDeleteFile(const char16_t* windowsPath,
                                                                                const char* hostPath) {
  std::string host = hostPath;
  bool held = host.size() >= 5 && host.compare(host.size() - 5, 5, ".held") == 0;
  return held && windowsPath ? win::ERROR_SHARING_VIOLATION : win::ERROR_SUCCESS;
}
