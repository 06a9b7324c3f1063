// VXdb_ReSyncDBServiceName: after the computer was renamed, rewrites every
// name of the database engine that carries the computer's name (the
// computer-name values, the engine service, its options, the product's
// settings, the data source, the service manager's class, the event-log
// source) and clears the telephony server's host list. The steps run in a
// fixed order; a failed one answers its number and leaves the earlier ones
// done. vettora's computer-name check reads the same names.
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "reporting.h"
#include "tabulor.h"
#include "text_compare.h"
#include "win/registry.h"

namespace tabulor {
namespace {

// The answers: the number of the step that failed.
enum Failure : int {
  kNameRefused = 54,  // a computer name that cannot be one: before any change
  kOpenActiveName = 54,
  kSetActiveName = 58,
  kOpenConfiguredName = 62,
  kSetConfiguredName = 66,
  kOpenTcpip = 68,
  kSetHostname = 70,
  kOpenDataSource = 12,
  kReadEngineName = 14,
  kOpenServiceParameters = 16,
  kReadServiceParameters = 18,
  kNoBlankInOptions = 31,
  kCreateService = 21,
  kCopyService = 22,
  kDeleteOldService = 23,
  kOpenService = 24,
  kSetDisplayName = 25,
  kSetImagePath = 26,
  kOpenParameters = 27,
  kSetParameters = 28,
  kOpenDatabase = 29,
  kReadDbParameters = 30,
  kCreateDatabase = 33,
  kSetDbParameters = 34,
  kOpenBackup = 35,
  kSetBackupDatabaseName = 36,
  kSetBackupEngineName = 37,
  kCreateShutdown = 40,
  kSetControlCode = 42,
  kOpenDataSourceForWriting = 44,
  kSetEngineName = 46,
  kCreateSecondClass = 50,
  kOpenEventLog = 80,
  kQueryEventLog = 81,
  kEventLogNameBuffer = 82,
  kEnumEventLog = 83,
  kOpenEventSource = 84,
  kReadEventMessageFile = 85,
  kDeleteEventSource = 86,
  kCreateEventSource = 87,
  kOpenHosts = 80,
  kQueryHosts = 82,
  kHostNameList = 84,
  kHostNameBuffer = 86,
  kEnumHosts = 88,
  kDeleteHost = 90,
};

// The error code of options without a blank to put the engine name after.
constexpr int kNoBlankError = -20;
constexpr win::DWORD kValueRoom = 255;  // bytes read of any value
constexpr std::size_t kMaxComputerName = 15;

constexpr const char16_t* kControlSet = u"SYSTEM\\CurrentControlSet";
constexpr const char16_t* kServices = u"SYSTEM\\CurrentControlSet\\Services\\";
constexpr const char16_t* kDataSourceKey = u"SOFTWARE\\ODBC\\ODBC.INI\\vorn";
constexpr const char16_t* kBackupKey = u"SOFTWARE\\Orvane\\Base\\Backup\\Configuration\\Database";
constexpr const char16_t* kShutdownKey = u"SOFTWARE\\Orvane\\Base\\Shutdown\\";
constexpr const char16_t* kSecondClassKey = u"SYSTEM\\CurrentControlSet\\Services\\vxsm\\SecondClass\\";
constexpr const char16_t* kEventLogKey = u"SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application";
constexpr const char16_t* kHostsKey = u"SOFTWARE\\Dialogic\\CTMS Server\\SMP\\HOSTS";

// A computer name as NetBIOS has it: 1 to 15 letters, digits and hyphens.
// It goes into key paths and a service's command line.
bool IsComputerName(const char16_t* name) {
  if (!name || !*name) return false;
  std::size_t length = 0;
  for (const char16_t* c = name; *c; ++c, ++length) {
    const bool allowed = (*c >= u'A' && *c <= u'Z') || (*c >= u'a' && *c <= u'z') ||
                         (*c >= u'0' && *c <= u'9') || *c == u'-';
    if (!allowed || length >= kMaxComputerName) return false;
  }
  return true;
}

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }

class Key {
 public:
  Key() = default;
  Key(const Key&) = delete;
  Key& operator=(const Key&) = delete;
  ~Key() { Close(); }
  void Close() {
    if (key_) win::RegCloseKey(key_);
    key_ = nullptr;
  }
  win::HKEY* Out() {
    Close();
    return &key_;
  }
  win::HKEY get() const { return key_; }

 private:
  win::HKEY key_ = nullptr;
};

// Blocks of the library's heap (whose allocations can fail), freed on every path.
struct HeapText {
  char16_t* text = nullptr;
  ~HeapText() { HeapFree(text); }
};
struct HeapTextList {
  char16_t** texts = nullptr;
  win::DWORD count = 0;
  ~HeapTextList() {
    if (!texts) return;
    for (win::DWORD i = 0; i < count; ++i) HeapFree(texts[i]);
    HeapFree(texts);
  }
};

// A value as read: its type and bytes.
struct ReadValue {
  win::DWORD type = win::REG_SZ;
  std::vector<win::BYTE> bytes;
  std::u16string Text() const {
    std::u16string text(bytes.size() / sizeof(char16_t), u'\0');
    std::memcpy(text.data(), bytes.data(), text.size() * sizeof(char16_t));
    if (std::size_t end = text.find(u'\0'); end != std::u16string::npos) text.resize(end);
    return text;
  }
};

// The run of one resynchronisation: each step's call either succeeds or
// records the step's number and the call's error code.
class Resync {
 public:
  explicit Resync(std::u16string computerName)
      : engine_(computerName + u"_SQLANY"), service_(u"ASANYs_" + computerName + u"_SQLANY"),
        computer_(std::move(computerName)) {}

  int Run();
  int Failed() const { return failed_; }
  int Error() const { return error_; }
  // The step under way, for a failure that no call reported (memory).
  int Current() const { return current_; }

 private:
  bool Fail(int step, long code) {
    failed_ = step;
    error_ = static_cast<int>(code);
    return false;
  }
  bool Check(int step, win::LONG rc) {
    current_ = step;
    return rc == win::ERROR_SUCCESS || Fail(step, rc);
  }
  bool Open(Key& key, const std::u16string& path, win::REGSAM access, int step) {
    current_ = step;
    return Check(step, win::RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, access, key.Out()));
  }
  bool Create(Key& key, const std::u16string& path, win::REGSAM access, int step) {
    current_ = step;
    return Check(step, win::RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr,
                                            win::REG_OPTION_NON_VOLATILE, access, nullptr, key.Out(),
                                            nullptr));
  }
  bool SetText(Key& key, const char16_t* name, const std::u16string& text, int step) {
    current_ = step;
    return Check(step, win::RegSetValueExW(key.get(), name, 0, win::REG_SZ,
                                           reinterpret_cast<const win::BYTE*>(text.c_str()),
                                           static_cast<win::DWORD>((text.size() + 1) * sizeof(char16_t))));
  }
  bool SetDword(Key& key, const char16_t* name, win::DWORD value, int step) {
    current_ = step;
    return Check(step, win::RegSetValueExW(key.get(), name, 0, win::REG_DWORD,
                                           reinterpret_cast<const win::BYTE*>(&value), sizeof value));
  }
  // Read with room for 255 bytes, and tried once more before it fails.
  win::LONG Read(Key& key, const char16_t* name, ReadValue& value) {
    win::LONG rc = win::ERROR_SUCCESS;
    for (int attempt = 0; attempt < 2; ++attempt) {
      value.bytes.assign(kValueRoom, 0);
      win::DWORD size = kValueRoom;
      rc = win::RegQueryValueExW(key.get(), name, nullptr, &value.type, value.bytes.data(), &size);
      if (rc == win::ERROR_SUCCESS) {
        value.bytes.resize(size);
        return rc;
      }
    }
    value.bytes.assign(kValueRoom, 0);
    return rc;
  }
  bool ReadText(Key& key, const char16_t* name, std::u16string& text, int step) {
    current_ = step;
    ReadValue value;
    if (!Check(step, Read(key, name, value))) return false;
    text = value.Text();
    return true;
  }

  bool ComputerNameValues();
  bool ReadOldNames();
  bool NewOptions(const std::u16string& old, std::u16string& rewritten);
  bool MoveServiceKey();
  bool ServiceValues();
  bool ProductSettings();
  bool EventLogSource();
  bool ClearSmpHosts();

  const std::u16string engine_;   // E
  const std::u16string service_;  // S
  const std::u16string computer_;
  std::u16string oldService_;     // OS
  std::u16string options_;        // the engine's options, rewritten
  bool serviceKeyMoved_ = false;  // an earlier run already moved OS to S
  int failed_ = 0;
  int error_ = 0;
  int current_ = kOpenActiveName;
};

bool Resync::ComputerNameValues() {
  struct NameValue {
    const char16_t* key;
    const char16_t* value;
    int openStep;
    int setStep;
  };
  static constexpr NameValue kValues[] = {
      {u"\\Control\\ComputerName\\ActiveComputerName", u"ComputerName", kOpenActiveName, kSetActiveName},
      {u"\\Control\\ComputerName\\ComputerName", u"ComputerName", kOpenConfiguredName, kSetConfiguredName},
      {u"\\Services\\Tcpip\\Parameters", u"Hostname", kOpenTcpip, kSetHostname},
  };
  for (const NameValue& v : kValues) {
    Key key;
    if (!Open(key, std::u16string(kControlSet) + v.key, win::KEY_WRITE, v.openStep) ||
        !SetText(key, v.value, computer_, v.setStep))
      return false;
  }
  return true;
}

// OLD from the data source, and the options of the service OS named after
// it. A run cut short after the service key was moved finds the options
// under S, and the key is not moved again.
bool Resync::ReadOldNames() {
  Key source;
  if (!Open(source, kDataSourceKey, win::KEY_READ, kOpenDataSource)) return false;
  current_ = kReadEngineName;
  ReadValue old;
  if (win::LONG rc = Read(source, u"EngineName", old); rc != win::ERROR_SUCCESS) {
    PrintOut(u"ArgData = %s, rc = %d\n", old.Text().c_str(), static_cast<int>(rc));
    return Fail(kReadEngineName, rc);
  }
  oldService_ = std::u16string(u"ASANYs_").append(old.Text());

  Key parameters;
  current_ = kOpenServiceParameters;
  win::LONG rc = win::RegOpenKeyExW(HKEY_LOCAL_MACHINE, (kServices + oldService_ + u"\\Parameters").c_str(), 0,
                                    win::KEY_READ, parameters.Out());
  if (rc == win::ERROR_FILE_NOT_FOUND && !SameTextIgnoringCase(service_.c_str(), oldService_.c_str()) &&
      win::RegOpenKeyExW(HKEY_LOCAL_MACHINE, (kServices + service_ + u"\\Parameters").c_str(), 0, win::KEY_READ,
                         parameters.Out()) == win::ERROR_SUCCESS) {
    rc = win::ERROR_SUCCESS;
    serviceKeyMoved_ = true;
  }
  std::u16string options;
  return Check(kOpenServiceParameters, rc) &&
         ReadText(parameters, u"Parameters", options, kReadServiceParameters) && NewOptions(options, options_);
}

// The options with the engine name E: the word after the first "-n" when
// there is one, which keeps the other options intact wherever the name
// stands; otherwise everything up to and including the last blank, then E.
bool Resync::NewOptions(const std::u16string& old, std::u16string& rewritten) {
  current_ = kNoBlankInOptions;
  for (std::size_t at = 0; at < old.size();) {
    while (at < old.size() && IsBlank(old[at])) ++at;
    std::size_t end = at;
    while (end < old.size() && !IsBlank(old[end])) ++end;
    if (old.compare(at, end - at, u"-n") == 0) {
      std::size_t name = end;
      while (name < old.size() && IsBlank(old[name])) ++name;
      std::size_t nameEnd = name;
      while (nameEnd < old.size() && !IsBlank(old[nameEnd])) ++nameEnd;
      // "-n" with no word after it gets one.
      rewritten = nameEnd > name ? old.substr(0, name) + engine_ + old.substr(nameEnd)
                                 : old.substr(0, end) + u" " + engine_ + old.substr(end);
      return true;
    }
    at = end;
  }
  const std::size_t blank = old.rfind(u' ');
  if (blank == std::u16string::npos) return Fail(kNoBlankInOptions, kNoBlankError);
  rewritten = old.substr(0, blank + 1) + engine_;
  return true;
}

bool Resync::MoveServiceKey() {
  if (serviceKeyMoved_ || SameTextIgnoringCase(service_.c_str(), oldService_.c_str())) return true;
  Key created;
  if (!Create(created, kServices + service_, win::KEY_ALL_ACCESS, kCreateService)) return false;
  current_ = kCopyService;
  if (!Check(kCopyService, win::RegCopyTreeW(HKEY_LOCAL_MACHINE, (kServices + oldService_).c_str(), created.get())))
    return false;
  current_ = kDeleteOldService;
  return Check(kDeleteOldService, win::RegDeleteTreeW(HKEY_LOCAL_MACHINE, (kServices + oldService_).c_str()));
}

bool Resync::ServiceValues() {
  Key service, parameters;
  return Create(service, kServices + service_, win::KEY_ALL_ACCESS, kOpenService) &&
         SetText(service, u"DisplayName", u"Adaptive Server Anywhere - " + engine_, kSetDisplayName) &&
         SetText(service, u"ImagePath", u"D:\\SQLAny\\win32\\dbsrv7.exe -hv" + service_, kSetImagePath) &&
         Create(parameters, kServices + service_ + u"\\Parameters", win::KEY_ALL_ACCESS, kOpenParameters) &&
         SetText(parameters, u"Parameters", options_, kSetParameters);
}

bool Resync::ProductSettings() {
  std::u16string dbParameters;
  {
    Key database;
    if (!Open(database, kDatabaseKeyPath, win::KEY_READ, kOpenDatabase) ||
        !ReadText(database, u"DBParameters", dbParameters, kReadDbParameters) ||
        !NewOptions(dbParameters, dbParameters))
      return false;
  }
  Key database, backup, shutdown, source, secondClass;
  if (!Create(database, kDatabaseKeyPath, win::KEY_ALL_ACCESS, kCreateDatabase) ||
      !SetText(database, u"DBParameters", dbParameters, kSetDbParameters) ||
      !Open(backup, kBackupKey, win::KEY_WRITE, kOpenBackup) ||
      !SetText(backup, u"DatabaseName", engine_, kSetBackupDatabaseName) ||
      !SetText(backup, u"EngineName", engine_, kSetBackupEngineName))
    return false;
  // The old keys may be gone already; only the new ones must be made.
  win::RegDeleteKeyW(HKEY_LOCAL_MACHINE, (kShutdownKey + oldService_).c_str());
  if (!Create(shutdown, kShutdownKey + service_, win::KEY_WRITE, kCreateShutdown) ||
      !SetDword(shutdown, u"ControlCode", 1, kSetControlCode) ||
      !Open(source, kDataSourceKey, win::KEY_WRITE, kOpenDataSourceForWriting) ||
      !SetText(source, u"EngineName", engine_, kSetEngineName))
    return false;
  win::RegDeleteKeyW(HKEY_LOCAL_MACHINE, (kSecondClassKey + oldService_).c_str());
  return Create(secondClass, kSecondClassKey + service_, win::KEY_WRITE, kCreateSecondClass);
}

// The first event-log source whose name holds "_SQLANY" becomes the source S,
// with the message file it had.
bool Resync::EventLogSource() {
  Key application;
  if (!Open(application, kEventLogKey, win::KEY_ALL_ACCESS, kOpenEventLog)) return false;
  win::DWORD subKeys = 0, longest = 0;
  current_ = kQueryEventLog;
  if (!Check(kQueryEventLog, win::RegQueryInfoKeyW(application.get(), nullptr, nullptr, nullptr, &subKeys,
                                                   &longest, nullptr, nullptr, nullptr, nullptr, nullptr,
                                                   nullptr)))
    return false;
  current_ = kEventLogNameBuffer;
  HeapText name;
  name.text = static_cast<char16_t*>(HeapAllocate((longest + 1) * sizeof(char16_t)));
  if (!name.text) return Fail(kEventLogNameBuffer, win::ERROR_NOT_ENOUGH_MEMORY);
  std::u16string found;
  for (win::DWORD index = 0; found.empty(); ++index) {
    win::DWORD length = longest + 1;
    current_ = kEnumEventLog;
    const win::LONG rc =
        win::RegEnumKeyExW(application.get(), index, name.text, &length, nullptr, nullptr, nullptr, nullptr);
    if (rc == win::ERROR_NO_MORE_ITEMS) break;
    if (rc != win::ERROR_SUCCESS) return Fail(kEnumEventLog, rc);
    const std::u16string_view subKey(name.text, length);
    if (subKey.find(u"_SQLANY") != std::u16string_view::npos) found = subKey;
  }
  if (found.empty()) return true;

  ReadValue messageFile;
  {
    Key source;
    current_ = kOpenEventSource;
    if (!Check(kOpenEventSource, win::RegOpenKeyExW(application.get(), found.c_str(), 0, win::KEY_READ, source.Out())))
      return false;
    current_ = kReadEventMessageFile;
    if (!Check(kReadEventMessageFile, Read(source, u"EventMessageFile", messageFile))) return false;
  }
  current_ = kDeleteEventSource;
  if (!Check(kDeleteEventSource, win::RegDeleteKeyW(application.get(), found.c_str()))) return false;
  Key created;
  const win::DWORD types = 7;
  return Create(created, std::u16string(kEventLogKey) + u"\\" + service_, win::KEY_WRITE, kCreateEventSource) &&
         Check(kCreateEventSource,
               win::RegSetValueExW(created.get(), u"EventMessageFile", 0, messageFile.type, messageFile.bytes.data(),
                                   static_cast<win::DWORD>(messageFile.bytes.size()))) &&
         SetDword(created, u"TypesSupported", types, kCreateEventSource);
}

// Every value of the telephony server's host list goes: the names are read
// first, then deleted one by one.
bool Resync::ClearSmpHosts() {
  Key hosts;
  if (!Open(hosts, kHostsKey, win::KEY_ALL_ACCESS, kOpenHosts)) return false;
  win::DWORD values = 0, longest = 0;
  current_ = kQueryHosts;
  if (!Check(kQueryHosts, win::RegQueryInfoKeyW(hosts.get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                                &values, &longest, nullptr, nullptr, nullptr)))
    return false;
  if (values == 0) return true;
  current_ = kHostNameList;
  HeapTextList names;
  names.texts = static_cast<char16_t**>(HeapAllocate(values * sizeof(char16_t*)));
  if (!names.texts) return Fail(kHostNameList, win::ERROR_NOT_ENOUGH_MEMORY);
  for (; names.count < values; ++names.count) {
    current_ = kHostNameBuffer;
    names.texts[names.count] = static_cast<char16_t*>(HeapAllocate((longest + 1) * sizeof(char16_t)));
    if (!names.texts[names.count]) return Fail(kHostNameBuffer, win::ERROR_NOT_ENOUGH_MEMORY);
  }
  for (win::DWORD i = 0; i < values; ++i) {
    win::DWORD length = longest + 1;
    if (!Check(kEnumHosts,
               win::RegEnumValueW(hosts.get(), i, names.texts[i], &length, nullptr, nullptr, nullptr, nullptr)))
      return false;
  }
  for (win::DWORD i = 0; i < values; ++i)
    if (!Check(kDeleteHost, win::RegDeleteValueW(hosts.get(), names.texts[i]))) return false;
  return true;
}

int Resync::Run() {
  if (ComputerNameValues() && ReadOldNames() && MoveServiceKey() && ServiceValues() && ProductSettings() &&
      EventLogSource() && ClearSmpHosts())
    return 0;
  return failed_;
}

}  // namespace
}  // namespace tabulor

using namespace tabulor;

SV_API int CDECL_CALL VXdb_ReSyncDBServiceName(int* error, const char16_t* computerName) {
  int ignored = 0;
  int& code = error ? *error : ignored;
  if (!IsComputerName(computerName)) {
    DebugPrint(u"VXdb_ReSyncDBServiceName: \"%s\" is not a computer name (1 to 15 letters, digits and hyphens); "
               u"no name was changed.\n",
               computerName ? computerName : u"");
    code = static_cast<int>(win::ERROR_INVALID_COMPUTERNAME);
    return kNameRefused;
  }
  std::optional<Resync> resync;
  try {
    resync.emplace(computerName);
    const int failed = resync->Run();
    code = failed == 0 ? 0 : resync->Error();
    return failed;
  } catch (const std::bad_alloc&) {
    code = static_cast<int>(win::ERROR_NOT_ENOUGH_MEMORY);
  } catch (...) {
    code = static_cast<int>(win::ERROR_INVALID_FUNCTION);
  }
  return resync ? resync->Current() : kOpenActiveName;
}
