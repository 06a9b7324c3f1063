// The service control manager (services.h): configuration in the registry,
// run state in run/services/, processes through processes.h.
#include "win/services.h"

#include <openssl/evp.h>
#include <openssl/rand.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>

#include "processes_internal.h"
#include "win/fault.h"
#include "win/last_error.h"
#include "win/machine.h"
#include "win/processes.h"
#include "win/registry.h"
#include "win/text.h"

namespace fs = std::filesystem;

namespace win {

// A manager handle has manager set and an empty name; a service handle carries its service name.
// `access` holds the rights asked for at open, which each call checks.
struct ServiceHandle {
  bool manager = false;
  DWORD access = 0;
  std::u16string name;
};

namespace {

constexpr char16_t kServicesKey[] = u"SYSTEM\\CurrentControlSet\\Services\\";

// Every live handle is in the set; calls look a pointer up here before dereferencing it, so a
// closed or foreign pointer is rejected instead of used.
std::mutex handlesLock;
std::set<ServiceHandle*> handles;

BOOL Fail(DWORD code) {
  SetLastError(code);
  return FALSE;
}

SC_HANDLE Add(ServiceHandle* handle) {
  std::lock_guard lock(handlesLock);
  handles.insert(handle);
  SetLastError(ERROR_SUCCESS);
  return handle;
}

// Returns null for a pointer that is not in the set or that is the wrong kind of handle; manager
// is read only after membership is confirmed.
ServiceHandle* Find(SC_HANDLE handle, bool manager) {
  std::lock_guard lock(handlesLock);
  if (!handles.count(handle) || handle->manager != manager) return nullptr;
  return handle;
}

// ---- configuration -------------------------------------------------------

class Key {
 public:
  // Opens HKLM\SYSTEM\CurrentControlSet\Services\<service>. rc_ keeps the open result, so the
  // destructor closes the key only if the open succeeded.
  Key(const std::u16string& service, REGSAM access) {
    std::u16string path = std::u16string(kServicesKey) + service;
    rc_ = RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, access, &key_);
  }
  ~Key() {
    if (rc_ == ERROR_SUCCESS) RegCloseKey(key_);
  }
  Key(const Key&) = delete;
  Key& operator=(const Key&) = delete;
  bool ok() const { return rc_ == ERROR_SUCCESS; }
  HKEY get() const { return key_; }

  // Only a REG_DWORD that fits in four bytes is returned; a missing value, another type, or an
  // unopened key gives none.
  std::optional<DWORD> Dword(const char16_t* name) const {
    DWORD value = 0, size = sizeof value, type = 0;
    if (!ok() || RegQueryValueExW(key_, name, nullptr, &type, reinterpret_cast<BYTE*>(&value),
                                  &size) != ERROR_SUCCESS ||
        type != REG_DWORD)
      return std::nullopt;
    return value;
  }
  // The first query only learns the size. The buffer gets size/2 + 1 characters so an odd byte
  // count still fits, and trailing NULs are stripped: "abc" stored as 8 bytes gives 4 characters,
  // then "abc".
  std::optional<std::u16string> Text(const char16_t* name) const {
    DWORD size = 0, type = 0;
    if (!ok() || RegQueryValueExW(key_, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
        (type != REG_SZ && type != REG_EXPAND_SZ))
      return std::nullopt;
    std::u16string text(size / 2 + 1, u'\0');
    if (RegQueryValueExW(key_, name, nullptr, &type, reinterpret_cast<BYTE*>(text.data()), &size) !=
        ERROR_SUCCESS)
      return std::nullopt;
    // size now holds the byte count that the second query actually returned.
    text.resize(size / 2);
    while (!text.empty() && text.back() == u'\0') text.pop_back();
    return text;
  }
  LONG SetDword(const char16_t* name, DWORD value) {
    return RegSetValueExW(key_, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                          sizeof value);
  }
  LONG SetText(const char16_t* name, DWORD type, const std::u16string& value) {
    // The byte count includes the terminator: (length + 1) * 2.
    return RegSetValueExW(key_, name, 0, type, reinterpret_cast<const BYTE*>(value.c_str()),
                          static_cast<DWORD>((value.size() + 1) * 2));
  }
  // `list` is a run of NUL-terminated strings ended by an empty one. For "a\0bc\0\0", `end` moves
  // to 2, then to 5, and (5 + 1) * 2 = 12 bytes are stored, the final NUL included.
  LONG SetMultiText(const char16_t* name, const char16_t* list) {
    const char16_t* end = list;
    while (*end) end += WideLength(end) + 1;
    return RegSetValueExW(key_, name, 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(list),
                          static_cast<DWORD>((end - list + 1) * 2));
  }

 private:
  HKEY key_ = nullptr;
  LONG rc_ = ERROR_FILE_NOT_FOUND;
};

// A key counts as a service only if it has a string ImagePath or a DWORD Type, so an empty key
// under Services is not one.
bool IsService(const Key& key) {
  return key.ok() && (key.Text(u"ImagePath") || key.Dword(u"Type"));
}

// Backslashes and slashes are refused so a name cannot reach a different key path; names are also
// limited to 256 characters.
bool ValidName(const char16_t* name) {
  if (!name || !*name) return false;
  for (const char16_t* c = name; *c; ++c)
    if (*c == u'\\' || *c == u'/') return false;
  return WideLength(name) < 257;
}

bool IsDriver(DWORD type) { return (type & (SERVICE_KERNEL_DRIVER | SERVICE_FILE_SYSTEM_DRIVER)) != 0; }

// ---- run state -----------------------------------------------------------

std::string FileStem(const std::u16string& name) {
  std::string stem;
  for (char16_t c : name) {
    if (c >= u'A' && c <= u'Z') c = c - u'A' + u'a';
    if ((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'_' || c == u'-' ||
        c == u'.') {
      stem += static_cast<char>(c);
    } else {
      char code[8];
      // Eight bytes hold '%', four hex digits and the terminator.
      std::snprintf(code, sizeof code, "%%%04X", static_cast<unsigned>(c));
      stem += code;
    }
  }
  return stem;
}

std::string RunFile(const std::u16string& name, const char* extension) {
  return MachinePath("run/services/" + FileStem(name) + extension);
}

// A missing or unreadable file gives an empty map; when a key repeats, the last line wins.
std::map<std::string, std::string> ReadFields(const std::string& path) {
  std::map<std::string, std::string> fields;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    auto eq = line.find('=');
    if (eq != std::string::npos) fields[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return fields;
}

unsigned long long Number(const std::map<std::string, std::string>& fields, const char* name) {
  auto it = fields.find(name);
  // A missing field, like a non-numeric one, reads as 0.
  return it == fields.end() ? 0 : std::strtoull(it->second.c_str(), nullptr, 10);
}

// The text goes to a per-pid temporary file that is renamed over the target, so readers never see
// half a file; a failure to create the directory shows up only as a failed write or rename.
bool WriteFields(const std::string& path, const std::string& text, mode_t mode = 0644) {
  std::error_code ec;
  fs::create_directories(fs::path(path).parent_path(), ec);
  std::string temp = path + ".new." + std::to_string(getpid());
  {
    std::ofstream out(temp, std::ios::trunc);
    out << text;
    if (!out) return false;
  }
  chmod(temp.c_str(), mode);
  fs::rename(temp, path, ec);
  return !ec;
}

struct RunState {
  bool alive = false;
  DWORD pid = 0;
  unsigned long long start = 0;
  bool stopSent = false;
};

RunState ReadRunState(const std::u16string& name) {
  RunState run;
  auto fields = ReadFields(RunFile(name, ".run"));
  run.pid = static_cast<DWORD>(Number(fields, "pid"));
  run.start = Number(fields, "start");
  run.stopSent = Number(fields, "stop") != 0;
  unsigned long long start = 0;
  // The recorded start time must match the live process's, so a pid reused by an unrelated process
  // is not taken for the service: pid 4242 recorded at start 1000 is not alive if 4242 now started
  // at 2000.
  run.alive = run.pid && detail::IsLiveMachineProcess(run.pid, &start) && start == run.start;
  return run;
}

void WriteRunState(const std::u16string& name, const RunState& run) {
  std::ostringstream text;
  text << "pid=" << run.pid << "\nstart=" << run.start << "\nstop=" << (run.stopSent ? 1 : 0)
       << "\n";
  WriteFields(RunFile(name, ".run"), text.str());
}

SERVICE_STATUS_PROCESS CurrentStatus(const std::u16string& name, const Key& key) {
  SERVICE_STATUS_PROCESS status{};
  status.dwServiceType = key.Dword(u"Type").value_or(SERVICE_WIN32_OWN_PROCESS);
  status.dwCurrentState = SERVICE_STOPPED;
  // Drivers have no process; they report running when Start is boot, system or auto (at most
  // SERVICE_AUTO_START), and stopped otherwise.
  if (IsDriver(status.dwServiceType)) {
    if (key.Dword(u"Start").value_or(SERVICE_DEMAND_START) <= SERVICE_AUTO_START)
      status.dwCurrentState = SERVICE_RUNNING;
    return status;
  }
  RunState run = ReadRunState(name);
  // Without a live recorded process the service is stopped, whatever an old .status file says.
  if (!run.alive) return status;
  status.dwProcessId = run.pid;
  auto reported = ReadFields(RunFile(name, ".status"));
  // A report counts only if the current process wrote it; until then the service shows
  // START_PENDING with the default wait hint.
  bool hasReport = Number(reported, "pid") == run.pid && reported.count("state");
  DWORD state = hasReport ? static_cast<DWORD>(Number(reported, "state")) : SERVICE_START_PENDING;
  DWORD hint = hasReport ? static_cast<DWORD>(Number(reported, "waitHint"))
                         : static_cast<DWORD>(SERVICE_DEFAULT_WAIT_HINT);
  // Once a stop was sent, the service shows STOP_PENDING until it reports stopped; the hint falls
  // back to the default unless the service itself reported STOP_PENDING.
  if (run.stopSent && state != SERVICE_STOPPED) {
    if (state != SERVICE_STOP_PENDING) hint = SERVICE_DEFAULT_WAIT_HINT;
    state = SERVICE_STOP_PENDING;
  }
  status.dwCurrentState = state;
  // A running service has no wait hint and accepts only stop.
  status.dwWaitHint = state == SERVICE_RUNNING ? 0 : hint;
  status.dwControlsAccepted = state == SERVICE_RUNNING ? DWORD{SERVICE_ACCEPT_STOP} : DWORD{0};
  return status;
}

// Copies the fields that SERVICE_STATUS shares with SERVICE_STATUS_PROCESS; a null target is
// skipped.
void CopyStatus(const SERVICE_STATUS_PROCESS& from, SERVICE_STATUS* to) {
  if (!to) return;
  to->dwServiceType = from.dwServiceType;
  to->dwCurrentState = from.dwCurrentState;
  to->dwControlsAccepted = from.dwControlsAccepted;
  to->dwWin32ExitCode = from.dwWin32ExitCode;
  to->dwServiceSpecificExitCode = from.dwServiceSpecificExitCode;
  to->dwCheckPoint = from.dwCheckPoint;
  to->dwWaitHint = from.dwWaitHint;
}

std::u16string QuotedArgument(const std::u16string& arg) {
  if (!arg.empty() && arg.find_first_of(u" \t\"") == std::u16string::npos) return arg;
  std::u16string quoted = u"\"";
  std::size_t slashes = 0;
  for (char16_t c : arg) {
    if (c == u'\\') {
      ++slashes;
      continue;
    }
    quoted.append(c == u'"' ? slashes * 2 + 1 : slashes, u'\\');
    slashes = 0;
    quoted += c;
  }
  quoted.append(slashes * 2, u'\\');
  return quoted + u"\"";
}

std::u16string ServiceFolder() {
  std::string host;
  std::error_code ec;
  if (MapPath(u"C:\\WINNT\\system32", host) == ERROR_SUCCESS && fs::is_directory(host, ec))
    return u"C:\\WINNT\\system32";
  return u"C:\\";
}

// ---- account passwords: a salted digest, never the text ------------------

std::string Hex(const unsigned char* bytes, std::size_t size) {
  static const char digits[] = "0123456789abcdef";
  std::string text;
  for (std::size_t i = 0; i < size; ++i) {
    text += digits[bytes[i] >> 4];
    text += digits[bytes[i] & 15];
  }
  return text;
}

// Hashes with SHA-256 the salt's hex text followed by the password's UTF-16LE bytes (u"A" adds
// 0x41 0x00), giving 64 lowercase hex characters.
std::string Digest(const std::string& saltHex, const std::u16string& password) {
  std::string bytes = saltHex;
  for (char16_t c : password) {
    bytes += static_cast<char>(c & 0xFF);
    bytes += static_cast<char>(c >> 8);
  }
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_sha256(), nullptr);
  return Hex(digest, size);
}

// A fresh 16-byte salt is drawn for each change, and the account file is written with mode 0600.
void StorePassword(const std::u16string& name, const std::u16string& password) {
  unsigned char salt[16];
  RAND_bytes(salt, sizeof salt);
  std::string saltHex = Hex(salt, sizeof salt);
  WriteFields(RunFile(name, ".account"),
              "salt=" + saltHex + "\nsha256=" + Digest(saltHex, password) + "\n", 0600);
}

bool ValidType(DWORD type) {
  // The interactive flag is allowed only on process types: OWN_PROCESS|INTERACTIVE passes, while
  // KERNEL_DRIVER|INTERACTIVE fails because its base differs from the full type.
  DWORD base = type & ~static_cast<DWORD>(SERVICE_INTERACTIVE_PROCESS);
  bool process = base == SERVICE_WIN32_OWN_PROCESS || base == SERVICE_WIN32_SHARE_PROCESS;
  bool driver = base == SERVICE_KERNEL_DRIVER || base == SERVICE_FILE_SYSTEM_DRIVER;
  return process || (driver && base == type);
}

// A remote machine name fails at once. An error code from fault::Check is returned as the last
// error, and a missing machine (MachineRoot throws) gives ERROR_NOT_READY.
SC_HANDLE OpenManager(bool remote, DWORD access) {
  if (remote) {
    SetLastError(1722);  // RPC_S_SERVER_UNAVAILABLE: only this machine exists
    return nullptr;
  }
  if (auto code = fault::Check("OpenSCManager")) {
    SetLastError(*code);
    return nullptr;
  }
  try {
    MachineRoot();
  } catch (const MachineError&) {
    SetLastError(ERROR_NOT_READY);
    return nullptr;
  }
  return Add(new ServiceHandle{true, access, {}});
}

}  // namespace

// The A and W forms share one path because only whether a machine name is given matters; the
// database name is ignored.
SC_HANDLE OpenSCManagerW(LPCWSTR machineName, LPCWSTR, DWORD access) {
  return OpenManager(machineName && *machineName, access);
}

SC_HANDLE OpenSCManagerA(LPCSTR machineName, LPCSTR, DWORD access) {
  return OpenManager(machineName && *machineName, access);
}

// The checks run in a fixed order: handle, name, fault::Check, existence. The rights asked for are
// not checked here; later calls check them.
SC_HANDLE OpenServiceW(SC_HANDLE manager, LPCWSTR serviceName, DWORD access) {
  if (!Find(manager, true)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  if (!ValidName(serviceName)) {
    SetLastError(ERROR_INVALID_NAME);
    return nullptr;
  }
  if (auto code = fault::Check("OpenService")) {
    SetLastError(*code);
    return nullptr;
  }
  Key key(serviceName, KEY_READ);
  if (!IsService(key)) {
    SetLastError(ERROR_SERVICE_DOES_NOT_EXIST);
    return nullptr;
  }
  return Add(new ServiceHandle{false, access, serviceName});
}

SC_HANDLE OpenServiceA(SC_HANDLE manager, LPCSTR serviceName, DWORD access) {
  // A null name goes through to the W form so it fails with ERROR_INVALID_NAME.
  if (!serviceName) return OpenServiceW(manager, nullptr, access);
  std::u16string name = ToWide(serviceName);
  return OpenServiceW(manager, name.c_str(), access);
}

BOOL CloseServiceHandle(SC_HANDLE handle) {
  std::lock_guard lock(handlesLock);
  // The handle leaves the set before it is deleted, under the same lock, so closing it a second
  // time fails with ERROR_INVALID_HANDLE.
  if (!handles.erase(handle)) return Fail(ERROR_INVALID_HANDLE);
  delete handle;
  return TRUE;
}

BOOL StartServiceW(SC_HANDLE service, DWORD argc, LPCWSTR* argv) {
  ServiceHandle* h = Find(service, false);
  if (!h) return Fail(ERROR_INVALID_HANDLE);
  if (!(h->access & SERVICE_START)) return Fail(ERROR_ACCESS_DENIED);
  if (auto code = fault::Check("StartService")) return Fail(*code);
  Key key(h->name, KEY_READ);
  if (!IsService(key)) return Fail(ERROR_SERVICE_DOES_NOT_EXIST);
  if (key.Dword(u"Start").value_or(SERVICE_DEMAND_START) == SERVICE_DISABLED)
    return Fail(ERROR_SERVICE_DISABLED);
  SERVICE_STATUS_PROCESS status = CurrentStatus(h->name, key);
  // Any state but stopped, pending states included, counts as already running.
  if (status.dwCurrentState != SERVICE_STOPPED) return Fail(ERROR_SERVICE_ALREADY_RUNNING);
  if (IsDriver(status.dwServiceType)) return Fail(ERROR_NOT_SUPPORTED);
  auto image = key.Text(u"ImagePath");
  if (!image || image->empty()) return Fail(ERROR_FILE_NOT_FOUND);
  std::u16string commandLine = *image;
  // ImagePath is used as stored, and each non-null argument is appended quoted.
  for (DWORD i = 0; argv && i < argc; ++i)
    if (argv[i]) commandLine.append(u" ").append(QuotedArgument(argv[i]));
  std::error_code ec;
  // The old report is removed so the new process is shown as START_PENDING until it reports.
  fs::remove(RunFile(h->name, ".status"), ec);
  DWORD pid = 0;
  DWORD rc = StartDetachedProcess(commandLine, ServiceFolder(),
                                  {"SV_SERVICE_NAME=" + ToUtf8(h->name)}, &pid);
  if (rc != ERROR_SUCCESS) return Fail(rc);
  RunState run;
  run.pid = pid;
  // The start time is recorded for the pid-reuse check in ReadRunState; if the process can no
  // longer be seen as live, the machine's process table is consulted.
  detail::IsLiveMachineProcess(pid, &run.start);
  if (!run.start)
    if (auto entry = detail::LookupMachineProcess(pid)) run.start = entry->startTime;
  WriteRunState(h->name, run);
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

BOOL ControlService(SC_HANDLE service, DWORD control, SERVICE_STATUS* status) {
  ServiceHandle* h = Find(service, false);
  if (!h) return Fail(ERROR_INVALID_HANDLE);
  DWORD needed = 0;
  if (control == SERVICE_CONTROL_STOP) needed = SERVICE_STOP;
  if (control == SERVICE_CONTROL_INTERROGATE) needed = SERVICE_INTERROGATE;
  // Only stop and interrogate are accepted; each needs its own access right.
  if (!needed) return Fail(1052);  // ERROR_INVALID_SERVICE_CONTROL
  if (!(h->access & needed)) return Fail(ERROR_ACCESS_DENIED);
  if (auto code = fault::Check("ControlService")) return Fail(*code);
  Key key(h->name, KEY_READ);
  if (!IsService(key)) return Fail(ERROR_SERVICE_DOES_NOT_EXIST);
  SERVICE_STATUS_PROCESS current = CurrentStatus(h->name, key);
  // The status is copied before the state checks, so a caller that gets ERROR_SERVICE_NOT_ACTIVE
  // still receives the stopped status.
  CopyStatus(current, status);
  if (current.dwCurrentState == SERVICE_STOPPED) return Fail(ERROR_SERVICE_NOT_ACTIVE);
  if (IsDriver(current.dwServiceType)) return Fail(ERROR_SERVICE_CANNOT_ACCEPT_CTRL);
  if (control == SERVICE_CONTROL_STOP) {
    RunState run = ReadRunState(h->name);
    if (!run.alive || !detail::SignalMachineProcess(run.pid, run.start, SIGTERM))
      return Fail(ERROR_SERVICE_NOT_ACTIVE);
    // stopSent is saved so later queries show STOP_PENDING until the process exits.
    run.stopSent = true;
    WriteRunState(h->name, run);
    CopyStatus(CurrentStatus(h->name, key), status);
  }
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

BOOL QueryServiceStatusEx(SC_HANDLE service, DWORD infoLevel, BYTE* buffer, DWORD bufferSize,
                          DWORD* bytesNeeded) {
  ServiceHandle* h = Find(service, false);
  if (!h) return Fail(ERROR_INVALID_HANDLE);
  if (infoLevel != SC_STATUS_PROCESS_INFO) return Fail(124);  // ERROR_INVALID_LEVEL
  // The needed size is stored before the buffer check, so a caller can pass no buffer to learn it.
  if (bytesNeeded) *bytesNeeded = sizeof(SERVICE_STATUS_PROCESS);
  if (!buffer || bufferSize < sizeof(SERVICE_STATUS_PROCESS)) return Fail(ERROR_INSUFFICIENT_BUFFER);
  if (!(h->access & SERVICE_QUERY_STATUS)) return Fail(ERROR_ACCESS_DENIED);
  if (auto code = fault::Check("QueryServiceStatus")) return Fail(*code);
  Key key(h->name, KEY_READ);
  if (!IsService(key)) return Fail(ERROR_SERVICE_DOES_NOT_EXIST);
  SERVICE_STATUS_PROCESS status = CurrentStatus(h->name, key);
  std::memcpy(buffer, &status, sizeof status);
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

BOOL QueryServiceStatus(SC_HANDLE service, SERVICE_STATUS* status) {
  if (!status) return Fail(ERROR_INVALID_PARAMETER);
  SERVICE_STATUS_PROCESS full{};
  if (!QueryServiceStatusEx(service, SC_STATUS_PROCESS_INFO, reinterpret_cast<BYTE*>(&full),
                            sizeof full, nullptr))
    return FALSE;
  CopyStatus(full, status);
  return TRUE;
}

BOOL ChangeServiceConfigW(SC_HANDLE service, DWORD serviceType, DWORD startType,
                          DWORD errorControl, LPCWSTR binaryPathName, LPCWSTR loadOrderGroup,
                          DWORD* tagId, LPCWSTR dependencies, LPCWSTR serviceStartName,
                          LPCWSTR password, LPCWSTR displayName) {
  ServiceHandle* h = Find(service, false);
  if (!h) return Fail(ERROR_INVALID_HANDLE);
  if (!(h->access & SERVICE_CHANGE_CONFIG)) return Fail(ERROR_ACCESS_DENIED);
  if (serviceType != SERVICE_NO_CHANGE && !ValidType(serviceType)) return Fail(ERROR_INVALID_PARAMETER);
  // Start types run from boot (0) to disabled (4), and error control values from 0 to 3; every
  // argument is checked before anything is written.
  if (startType != SERVICE_NO_CHANGE && startType > SERVICE_DISABLED) return Fail(ERROR_INVALID_PARAMETER);
  if (errorControl != SERVICE_NO_CHANGE && errorControl > 3) return Fail(ERROR_INVALID_PARAMETER);
  if (auto code = fault::Check("ChangeServiceConfig")) return Fail(*code);
  Key key(h->name, KEY_QUERY_VALUE | KEY_SET_VALUE);
  if (!IsService(key)) return Fail(ERROR_SERVICE_DOES_NOT_EXIST);
  LONG rc = ERROR_SUCCESS;
  // Every requested value is still written after a failure, but only the first error is kept and
  // returned.
  auto step = [&rc](LONG result) {
    if (rc == ERROR_SUCCESS) rc = result;
  };
  if (serviceType != SERVICE_NO_CHANGE) step(key.SetDword(u"Type", serviceType));
  if (startType != SERVICE_NO_CHANGE) step(key.SetDword(u"Start", startType));
  if (errorControl != SERVICE_NO_CHANGE) step(key.SetDword(u"ErrorControl", errorControl));
  if (binaryPathName) step(key.SetText(u"ImagePath", REG_EXPAND_SZ, binaryPathName));
  if (loadOrderGroup) step(key.SetText(u"Group", REG_SZ, loadOrderGroup));
  if (dependencies) step(key.SetMultiText(u"DependOnService", dependencies));
  if (serviceStartName) step(key.SetText(u"ObjectName", REG_SZ, serviceStartName));
  if (displayName) step(key.SetText(u"DisplayName", REG_SZ, displayName));
  if (rc != ERROR_SUCCESS) return Fail(static_cast<DWORD>(rc));
  // The password is stored, as a salted digest, only after all registry writes have succeeded.
  if (password) StorePassword(h->name, password);
  if (tagId) *tagId = 0;
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

// Runs inside the service process and writes its own pid, so CurrentStatus accepts the report only
// while this process is the recorded one.
BOOL ReportServiceStatus(DWORD currentState, DWORD waitHint) {
  const char* name = std::getenv("SV_SERVICE_NAME");
  if (!name || !*name) return Fail(ERROR_INVALID_HANDLE);
  std::ostringstream text;
  text << "pid=" << getpid() << "\nstate=" << currentState << "\nwaitHint=" << waitHint << "\n";
  try {
    if (!WriteFields(RunFile(FromUtf8(name), ".status"), text.str())) return Fail(ERROR_WRITE_FAULT);
  } catch (const MachineError&) {
    return Fail(ERROR_NOT_READY);
  }
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

bool ServicePasswordMatches(const std::u16string& serviceName, const std::u16string& password) {
  auto fields = ReadFields(RunFile(serviceName, ".account"));
  // A missing account file or salt gives false; otherwise the password is hashed with the stored
  // salt and compared with the stored digest.
  return fields.count("salt") && fields["sha256"] == Digest(fields["salt"], password);
}

}  // namespace win
