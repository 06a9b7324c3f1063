// Libraries by Windows name (loader.h): "vuzor.dll" is lib/libvuzor.so.
#include "win/loader.h"

#include <dlfcn.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <set>

#include "win/fault.h"
#include "win/last_error.h"
#include "win/text.h"

namespace win {

struct LoadedModule {
  void* library;
  std::string name;  // "psapi.dll"
  int references;    // LoadLibrary calls not yet freed
};

namespace {

constexpr const char* kBaseLibrary = "kernel32.dll";

// What the process has loaded. Made on first use and never destroyed: a
// library's own unload routine may free what it loaded after the statics
// of this library are gone (at exit, every atexit destructor runs before
// any library's unload routine).
struct Loader {
  std::mutex lock;
  HMODULE baseLibrary = nullptr;
  std::set<LoadedModule*> modules;
};

Loader& TheLoader() {
  static auto* loader = new Loader;
  return *loader;
}

std::string Lower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

// "C:\x\PSAPI.DLL" -> "psapi.dll"; empty when it is no plain library name.
std::string FileName(const std::string& windowsName) {
  auto slash = windowsName.find_last_of("\\/:");
  std::string name = Lower(slash == std::string::npos ? windowsName : windowsName.substr(slash + 1));
  if (name.empty() || name == "." || name == "..") return {};
  for (char c : name)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.'))
      return {};
  return name;
}

std::string Stem(const std::string& fileName) {
  auto dot = fileName.rfind('.');
  return dot == std::string::npos || dot == 0 ? fileName : fileName.substr(0, dot);
}

HMODULE Load(const std::string& windowsName) {
  std::string name = FileName(windowsName);
  if (name.empty()) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  if (auto code = fault::Check("LoadLibrary:" + name)) {
    SetLastError(*code);
    return nullptr;
  }
  Loader& loader = TheLoader();
  std::lock_guard lock(loader.lock);
  // A library the process holds already: the same handle, one more reference.
  for (LoadedModule* module : loader.modules)
    if (module->name == name) {
      ++module->references;
      SetLastError(ERROR_SUCCESS);
      return module;
    }
  std::string path = LibraryFolder() + "/lib" + Stem(name) + ".so";
  void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  auto* module = new LoadedModule{library, name, 1};
  loader.modules.insert(module);
  SetLastError(ERROR_SUCCESS);
  return module;
}

bool Known(HMODULE module) {
  Loader& loader = TheLoader();
  std::lock_guard lock(loader.lock);
  return loader.modules.count(module) != 0;
}

}  // namespace

HMODULE LoadLibraryW(LPCWSTR fileName) {
  if (!fileName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return Load(ToUtf8(fileName));
}

HMODULE LoadLibraryA(LPCSTR fileName) {
  if (!fileName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return Load(fileName);
}

FARPROC GetProcAddress(HMODULE module, LPCSTR procName) {
  if (!Known(module) || !procName) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  if (auto code = fault::Check(std::string("GetProcAddress:") + procName)) {
    SetLastError(*code);
    return nullptr;
  }
  void* symbol = dlsym(module->library, procName);
  if (!symbol) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  SetLastError(ERROR_SUCCESS);
  return reinterpret_cast<FARPROC>(symbol);
}

HMODULE GetModuleHandleA(LPCSTR moduleName) {
  std::string name = moduleName ? FileName(moduleName) : std::string();
  if (auto code = fault::Check("GetModuleHandle:" + name)) {
    SetLastError(*code);
    return nullptr;
  }
  Loader& loader = TheLoader();
  {
    std::lock_guard lock(loader.lock);
    for (LoadedModule* module : loader.modules) {
      if (!name.empty() && module->name == name) {
        SetLastError(ERROR_SUCCESS);
        return module;
      }
    }
  }
  // Every Windows process has the system's base library mapped; it stays
  // for the life of the process.
  if (name == kBaseLibrary) return loader.baseLibrary = Load(name);
  SetLastError(ERROR_MOD_NOT_FOUND);
  return nullptr;
}

BOOL FreeLibrary(HMODULE module) {
  {
    Loader& loader = TheLoader();
    std::lock_guard lock(loader.lock);
    if (!loader.modules.count(module)) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    if (--module->references > 0) return TRUE;
    loader.modules.erase(module);
  }
  dlclose(module->library);
  delete module;
  return TRUE;
}

std::string LibraryFolder() {
  if (const char* dir = std::getenv("SV_LIB_DIR"); dir && *dir) return dir;
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&LibraryFolder), &info) && info.dli_fname)
    return std::filesystem::absolute(info.dli_fname).parent_path().string();
  return ".";
}

std::string BuildProgramFolder() {
  if (const char* dir = std::getenv("SV_BIN_DIR"); dir && *dir) return dir;
  return (std::filesystem::path(LibraryFolder()).parent_path() / "bin").string();
}

}  // namespace win
