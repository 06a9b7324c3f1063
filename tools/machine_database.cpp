#include "machine_database.h"

#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <iostream>
#include <optional>
#include <sstream>
#include <vector>

#include "database_file.h"
#include "odbc_registration.h"
#include "schema_script.h"
#include "schemora/database_login.h"
#include "win/clock.h"
#include "win/format.h"
#include "win/last_error.h"
#include "win/machine.h"
#include "win/processes.h"
#include "win/registry.h"
#include "win/secrets.h"
#include "win/services.h"
#include "win/text.h"

// The driver manager's headers define BOOL as a macro: after every win header.
#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>
#undef BOOL

namespace svtool {

namespace {

namespace fs = std::filesystem;

// The engine tools run from their own folder, as the install starts them.
constexpr const char* kToolFolder = "d:\\sqlany\\win32";
constexpr const char16_t* kDatabaseKey = u"Software\\Orvane\\Database";
constexpr const char16_t* kComputerNameKey = u"SYSTEM\\CurrentControlSet\\Control\\ComputerName\\ComputerName";
// The engine's first start makes its cluster; later starts take a second.
constexpr int kServicePollMs = 100;
constexpr int kServiceStartPolls = 1800;
constexpr int kServiceStopPolls = 600;

// A login of the installed server: its row of the product's login table
// (schemora/database_login.h) and what it is granted besides CONNECT.
struct InstalledLogin {
  int row;
  const char* authority;  // "" for none
  std::string UserId() const { return win::ToUtf8(kDatabaseLogins[row].userId); }
  const char* PasswordSetting() const { return kDatabaseLogins[row].passwordSetting; }
};

constexpr InstalledLogin kSchemaOwner{kSchemaOwnerLogin, "RESOURCE"};
constexpr InstalledLogin kInstalledDba{kEngineAdminLogin, ""};
constexpr InstalledLogin kFactoryDba{kEngineFactoryAdminLogin, ""};

// The logins made before the schema script runs (the DBA exists with the
// engine). The first is the one the script runs as.
constexpr const InstalledLogin* kCreatedLogins[] = {&kSchemaOwner};
static_assert(kCreatedLogins[0] == &kSchemaOwner);

struct DatabaseConfig {
  std::string path;  // "D:\Orvane\database"
  std::string file;  // "vorndat1.db"
  unsigned pageSize = 0;
  std::string File() const { return path + "\\" + file; }
};

// ------------------------------------------------------------ registry

bool ReadText(const char16_t* key, const char16_t* name, std::string* value) {
  win::HKEY h = nullptr;
  if (win::RegOpenKeyExW(HKEY_LOCAL_MACHINE, key, 0, win::KEY_READ, &h) != 0) return false;
  win::DWORD type = 0, size = 0;
  bool ok = win::RegQueryValueExW(h, name, nullptr, &type, nullptr, &size) == 0 &&
            (type == win::REG_SZ || type == win::REG_EXPAND_SZ);
  std::u16string text(size / 2 + 1, u'\0');
  ok = ok && win::RegQueryValueExW(h, name, nullptr, &type, reinterpret_cast<win::BYTE*>(text.data()),
                                   &size) == 0;
  win::RegCloseKey(h);
  if (!ok) return false;
  text.resize(size / 2);
  while (!text.empty() && text.back() == u'\0') text.pop_back();
  *value = win::ToUtf8(text);
  return true;
}

bool ReadDword(const char16_t* key, const char16_t* name, unsigned* value) {
  win::HKEY h = nullptr;
  if (win::RegOpenKeyExW(HKEY_LOCAL_MACHINE, key, 0, win::KEY_READ, &h) != 0) return false;
  win::DWORD type = 0, data = 0, size = sizeof data;
  bool ok = win::RegQueryValueExW(h, name, nullptr, &type, reinterpret_cast<win::BYTE*>(&data), &size) == 0 &&
            type == win::REG_DWORD;
  win::RegCloseKey(h);
  *value = data;
  return ok;
}

bool ReadDatabaseConfig(DatabaseConfig* config, std::string* error) {
  if (ReadText(kDatabaseKey, u"DBPath", &config->path) && ReadText(kDatabaseKey, u"DBFileName", &config->file) &&
      ReadDword(kDatabaseKey, u"DBPageSize", &config->pageSize) && !config->path.empty() &&
      !config->file.empty())
    return true;
  *error = "the machine has no database configuration (HKLM\\Software\\Orvane\\Database "
           "\"DBPath\", \"DBFileName\", \"DBPageSize\")";
  return false;
}

// ------------------------------------------------------------ secrets

struct Passwords {
  std::string factoryDba, installedDba;
  std::vector<std::string> created;  // of kCreatedLogins, in order
  // Every password, to keep them out of messages.
  std::vector<std::string> All() const {
    std::vector<std::string> all = created;
    all.push_back(factoryDba);
    all.push_back(installedDba);
    return all;
  }
};

bool ReadPassword(const InstalledLogin& login, std::string* password, std::string* error) {
  std::optional<std::u16string> value = DatabaseLoginPassword(login.row);
  if (!value) {
    *error = std::string("the machine's secrets store cannot be read (setting ") + login.PasswordSetting() + ")";
    return false;
  }
  if (value->empty()) {
    *error = std::string("the setting ") + login.PasswordSetting() + " is empty";
    return false;
  }
  *password = win::ToUtf8(*value);
  return true;
}

bool ReadPasswords(Passwords* p, std::string* error) {
  if (!ReadPassword(kFactoryDba, &p->factoryDba, error) || !ReadPassword(kInstalledDba, &p->installedDba, error))
    return false;
  for (const InstalledLogin* login : kCreatedLogins) {
    p->created.emplace_back();
    if (!ReadPassword(*login, &p->created.back(), error)) return false;
  }
  return true;
}

// A driver's or tool's message, with any password in it blotted out.
std::string Scrub(std::string text, const std::vector<std::string>& secrets) {
  for (const auto& s : secrets)
    for (std::size_t at; !s.empty() && (at = text.find(s)) != std::string::npos;) text.replace(at, s.size(), "****");
  return text;
}

// ------------------------------------------------------------ console

// What the machine's hidden programs print: the part written since a mark.
class ConsoleTail {
 public:
  ConsoleTail() : path_(win::MachinePath("run/console.log")) {
    std::error_code ec;
    auto size = fs::file_size(path_, ec);
    mark_ = ec ? 0 : size;
  }
  // The last line written since the mark ("" when none).
  std::string LastLine() const {
    std::ifstream in(path_, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(mark_));
    std::string line, last;
    while (std::getline(in, line)) {
      while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
      if (!line.empty()) last = line;
    }
    return last;
  }
  std::string Suffix() const {
    std::string last = LastLine();
    return last.empty() ? "" : ": " + last;
  }

 private:
  std::string path_;
  std::uintmax_t mark_ = 0;
};

// ------------------------------------------------------------ engine service

std::string EngineServiceName(std::string* error) {
  std::string computer;
  if (!ReadText(kComputerNameKey, u"ComputerName", &computer) || computer.empty()) {
    *error = "the machine has no computer name (HKLM\\SYSTEM\\CurrentControlSet\\Control\\ComputerName)";
    return "";
  }
  return "ASANYs_" + computer + "_SQLANY";
}

// The engine service, stopped again when this ends if it was started here.
class EngineService {
 public:
  explicit EngineService(std::string name) : name_(std::move(name)) {}
  ~EngineService() {
    std::string ignored;
    Stop(&ignored);
    if (service_) win::CloseServiceHandle(service_);
    if (manager_) win::CloseServiceHandle(manager_);
  }
  EngineService(const EngineService&) = delete;
  EngineService& operator=(const EngineService&) = delete;

  const std::string& Name() const { return name_; }

  bool Start(std::string* error) {
    manager_ = win::OpenSCManagerW(nullptr, nullptr, win::SC_MANAGER_CONNECT);
    std::u16string wide = win::FromUtf8(name_);
    service_ = manager_ ? win::OpenServiceW(manager_, wide.c_str(),
                                            win::SERVICE_START | win::SERVICE_STOP | win::SERVICE_QUERY_STATUS)
                        : nullptr;
    if (!service_) {
      *error = "cannot open the engine service " + name_ + " (error " + std::to_string(win::GetLastError()) + ")";
      return false;
    }
    if (State() != win::SERVICE_STOPPED) {
      *error = "the engine service " + name_ + " is already running: stop it first";
      return false;
    }
    ConsoleTail console;
    if (!win::StartServiceW(service_, 0, nullptr)) {
      *error = "cannot start the engine service " + name_ + " (error " + std::to_string(win::GetLastError()) + ")";
      return false;
    }
    started_ = true;
    for (int i = 0; i < kServiceStartPolls; ++i) {
      win::DWORD state = State();
      if (state == win::SERVICE_RUNNING) return true;
      if (state == win::SERVICE_STOPPED) {
        started_ = false;
        *error = "the engine service " + name_ + " ended while starting" + console.Suffix();
        return false;
      }
      win::Sleep(kServicePollMs);
    }
    *error = "the engine service " + name_ + " did not report running" + console.Suffix();
    return false;
  }

  bool Stop(std::string* error) {
    if (!started_) return true;
    started_ = false;
    win::SERVICE_STATUS status{};
    if (!win::ControlService(service_, win::SERVICE_CONTROL_STOP, &status) &&
        win::GetLastError() != win::ERROR_SERVICE_NOT_ACTIVE) {
      *error = "cannot stop the engine service " + name_ + " (error " + std::to_string(win::GetLastError()) + ")";
      return false;
    }
    for (int i = 0; i < kServiceStopPolls; ++i) {
      if (State() == win::SERVICE_STOPPED) return true;
      win::Sleep(kServicePollMs);
    }
    *error = "the engine service " + name_ + " did not stop";
    return false;
  }

 private:
  win::DWORD State() {
    win::SERVICE_STATUS status{};
    return win::QueryServiceStatus(service_, &status) ? status.dwCurrentState : 0;
  }

  std::string name_;
  win::SC_HANDLE manager_ = nullptr;
  win::SC_HANDLE service_ = nullptr;
  bool started_ = false;
};

// ------------------------------------------------------------ engine tools

// Runs a tool hidden from the tool folder and waits for it; false with its
// last printed line unless it ended with 0.
bool RunEngineTool(const std::string& commandLine, std::string* error) {
  std::u16string line = win::FromUtf8(commandLine);
  std::u16string folder = win::FromUtf8(kToolFolder);
  win::STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = win::STARTF_USESHOWWINDOW;
  si.wShowWindow = win::SW_HIDE;
  win::PROCESS_INFORMATION pi{};
  ConsoleTail console;
  std::string program = commandLine.substr(0, commandLine.find(' '));
  if (!win::CreateProcessW(nullptr, line.data(), nullptr, nullptr, win::FALSE, 0, nullptr, folder.c_str(), &si,
                           &pi)) {
    *error = "cannot start " + program + " (error " + std::to_string(win::GetLastError()) + ")";
    return false;
  }
  win::WaitForSingleObject(pi.hProcess, win::INFINITE);
  win::DWORD code = 1;
  win::GetExitCodeProcess(pi.hProcess, &code);
  win::CloseHandle(pi.hProcess);
  win::CloseHandle(pi.hThread);
  if (code == 0) return true;
  *error = program + " failed (exit code " + std::to_string(code) + ")" + console.Suffix();
  return false;
}

bool HostFileExists(const std::string& windowsPath) {
  std::string host;
  std::error_code ec;
  return win::MapPathA(windowsPath, host) == 0 && fs::exists(host, ec);
}

// ------------------------------------------------------------ ODBC

std::vector<SQLWCHAR> Wide(const std::string& utf8) {
  std::u16string text = win::FromUtf8(utf8);
  return std::vector<SQLWCHAR>(text.begin(), text.end() + 1);  // with its NUL
}

// An SQL string literal.
std::string Literal(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("''") : std::string(1, c);
  return out + "'";
}

// A connection-string value in braces, which may then hold ';' ("}}" is a brace).
std::string Braced(const std::string& value) {
  std::string out = "{";
  for (char c : value) out += c == '}' ? std::string("}}") : std::string(1, c);
  return out + "}";
}

// One login to the product database through the engine's ODBC driver, in
// the ODBC 2 environment the system uses.
class EngineConnection {
 public:
  EngineConnection() {
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env_);
    SQLSetEnvAttr(env_, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC2), 0);
    SQLAllocHandle(SQL_HANDLE_DBC, env_, &dbc_);
  }
  ~EngineConnection() {
    Close();
    SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
    SQLFreeHandle(SQL_HANDLE_ENV, env_);
  }
  EngineConnection(const EngineConnection&) = delete;
  EngineConnection& operator=(const EngineConnection&) = delete;

  // Logs in to the database of `databaseFile` without a data source.
  bool Open(const std::string& user, const std::string& password, const std::string& databaseFile,
            std::string* error) {
    std::string text = std::string("DRIVER={") + sqlany::kDriverName + "};UID=" + user +
                       ";PWD=" + Braced(password) + ";DBF=" + databaseFile;
    std::vector<SQLWCHAR> in = Wide(text);
    SQLRETURN rc = SQLDriverConnectW(dbc_, nullptr, in.data(), SQL_NTS, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT);
    open_ = SQL_SUCCEEDED(rc);
    if (!open_) *error = "cannot log in to " + databaseFile + " as " + user + ": " + Diagnostic(SQL_HANDLE_DBC, dbc_);
    return open_;
  }

  void Close() {
    if (open_) SQLDisconnect(dbc_);
    open_ = false;
  }

  bool Exec(const std::string& sql, std::string* error) { return Run(sql, nullptr, error); }

  // The first column of the first row.
  bool Value(const std::string& sql, std::string* value, std::string* error) { return Run(sql, value, error); }

 private:
  bool Run(const std::string& sql, std::string* value, std::string* error) {
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &stmt);
    std::vector<SQLWCHAR> text = Wide(sql);
    SQLRETURN rc = SQLExecDirectW(stmt, text.data(), SQL_NTS);
    bool ok = SQL_SUCCEEDED(rc) || rc == SQL_NO_DATA;
    if (ok && value) {
      SQLWCHAR buffer[256] = {};
      SQLLEN length = 0;
      ok = SQL_SUCCEEDED(SQLFetch(stmt)) &&
           SQL_SUCCEEDED(SQLGetData(stmt, 1, SQL_C_WCHAR, buffer, sizeof buffer, &length));
      *value = ok ? win::ToUtf8(std::u16string(buffer, buffer + WideLength(buffer))) : "";
    }
    if (!ok) *error = Diagnostic(SQL_HANDLE_STMT, stmt);
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    return ok;
  }

  static std::size_t WideLength(const SQLWCHAR* text) {
    std::size_t n = 0;
    while (text[n]) ++n;
    return n;
  }

  static std::string Diagnostic(SQLSMALLINT type, SQLHANDLE handle) {
    SQLWCHAR state[6] = {}, message[1024] = {};
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    if (!SQL_SUCCEEDED(SQLGetDiagRecW(type, handle, 1, state, &native, message, 1024, &length)))
      return "no diagnostic from the driver";
    auto text = [](const SQLWCHAR* w) {
      std::string t = win::ToUtf8(std::u16string(w, w + WideLength(w)));
      while (!t.empty() && std::isspace(static_cast<unsigned char>(t.back()))) t.pop_back();
      for (char& c : t)
        if (c == '\n' || c == '\r') c = ' ';
      return t;
    };
    return text(message) + " (" + std::to_string(native) + ", SQLSTATE " + text(state) + ")";
  }

  SQLHENV env_ = SQL_NULL_HENV;
  SQLHDBC dbc_ = SQL_NULL_HDBC;
  bool open_ = false;
};

// ------------------------------------------------------------ the steps

class DatabaseMaker {
 public:
  DatabaseMaker(const DatabaseConfig& config, const Passwords& passwords, std::string schemaFile,
                std::vector<ScriptStatement> statements)
      : config_(config),
        passwords_(passwords),
        schemaFile_(std::move(schemaFile)),
        statements_(std::move(statements)) {}

  // With the engine running. On failure, a database made here is erased again.
  bool Make(std::string* error) {
    if (!NoDatabaseYet(error) || !RunDbinit(error)) return false;
    bool ok = CreateLogins(error) && RunSchema(error) && InstallDbaPassword(error);
    if (!ok) EraseAfterFailure(error);
    return ok;
  }

 private:
  // A database already there is never touched.
  bool NoDatabaseYet(std::string* error) {
    if (!HostFileExists(config_.File())) return true;
    *error = config_.File() + " already exists; erase it first";
    return false;
  }

  bool RunDbinit(std::string* error) {
    if (!RunEngineTool(DbinitCommandLine(config_.path, config_.file, config_.pageSize), error)) return false;
    made_ = true;
    std::string host;
    sqlany::DatabaseFileHeader header;
    if (win::MapPathA(config_.File(), host) != 0 || !sqlany::ReadDatabaseFile(host, &header, error)) {
      *error = "dbinit made no database file: " + *error;
      EraseAfterFailure(error);
      return false;
    }
    return true;
  }

  bool CreateLogins(std::string* error) {
    EngineConnection dba;
    if (!dba.Open(kFactoryDba.UserId(), passwords_.factoryDba, config_.File(), error))
      return Scrubbed("the new database does not answer: ", error);
    for (std::size_t i = 0; i < std::size(kCreatedLogins); ++i) {
      const InstalledLogin& login = *kCreatedLogins[i];
      std::string user = std::string("\"") + login.UserId() + "\"";
      if (!dba.Exec("GRANT CONNECT TO " + user + " IDENTIFIED BY " + Literal(passwords_.created[i]), error) ||
          (*login.authority && !dba.Exec(std::string("GRANT ") + login.authority + " TO " + user, error)))
        return Scrubbed(std::string("cannot make the login ") + login.UserId() + ": ", error);
    }
    return true;
  }

  // The script runs as the schema owner, whose objects it makes.
  bool RunSchema(std::string* error) {
    EngineConnection owner;
    if (!owner.Open(kSchemaOwner.UserId(), passwords_.created[0], config_.File(), error))
      return Scrubbed("", error);
    for (const auto& statement : statements_)
      if (!owner.Exec(statement.text, error))
        return Scrubbed(schemaFile_ + ": line " + std::to_string(statement.line) + ": ", error);
    return true;
  }

  bool InstallDbaPassword(std::string* error) {
    {
      EngineConnection dba;
      if (!dba.Open(kFactoryDba.UserId(), passwords_.factoryDba, config_.File(), error) ||
          !dba.Exec("SP_PASSWORD " + Literal(passwords_.factoryDba) + ", " + Literal(passwords_.installedDba) +
                        ", " + Literal(kInstalledDba.UserId()),
                    error))
        return Scrubbed("cannot give the DBA its installed password: ", error);
    }
    EngineConnection check;
    if (!check.Open(kInstalledDba.UserId(), passwords_.installedDba, config_.File(), error))
      return Scrubbed("the DBA's installed password does not log in: ", error);
    return true;
  }

  bool Scrubbed(const std::string& context, std::string* error) const {
    *error = context + Scrub(*error, passwords_.All());
    return false;
  }

  void EraseAfterFailure(std::string* error) {
    if (!made_) return;
    made_ = false;
    std::string eraseError;
    if (RunEngineTool(DberaseCommandLine(config_.path, config_.file), &eraseError))
      *error += "\n(the new database was erased again)";
    else
      *error += "\n(the new database could not be erased again: " + eraseError + ")";
  }

  const DatabaseConfig& config_;
  const Passwords& passwords_;
  std::string schemaFile_;
  std::vector<ScriptStatement> statements_;
  bool made_ = false;
};

bool ReadSchema(const std::string& file, std::vector<ScriptStatement>* statements, std::string* error) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  if (!in || !(text << in.rdbuf())) {
    *error = "cannot read the schema script " + file;
    return false;
  }
  if (!SplitSchemaScript(text.str(), statements, error)) {
    *error = file + ": " + *error;
    return false;
  }
  if (statements->empty()) {
    *error = file + ": no statement";
    return false;
  }
  return true;
}

}  // namespace

std::string DbinitCommandLine(const std::string& folder, const std::string& file, unsigned pageSize) {
  return win::FormatA("%s\\dbinit.exe -i -j %s -q -p %d %s\\%s -t %s\\vornlog1.log", kToolFolder, "",
                      static_cast<int>(pageSize), folder.c_str(), file.c_str(), folder.c_str());
}

std::string DberaseCommandLine(const std::string& folder, const std::string& file) {
  return win::FormatA("%s\\dberase.exe -q -y %s\\%s", kToolFolder, folder.c_str(), file.c_str());
}

int DatabaseVerb(const std::string& schemaFile) {
  std::vector<ScriptStatement> statements;
  DatabaseConfig config;
  Passwords passwords;
  std::string error;
  std::string serviceName;
  bool ready = ReadSchema(schemaFile, &statements, &error) && ReadDatabaseConfig(&config, &error) &&
               ReadPasswords(&passwords, &error) && !(serviceName = EngineServiceName(&error)).empty();
  if (ready) {
    sqlany::UseMachineOdbcFiles(win::MachineRoot());
    EngineService engine(serviceName);
    ready = engine.Start(&error) &&
            DatabaseMaker(config, passwords, schemaFile, statements).Make(&error);
    std::string stopError;
    if (!engine.Stop(&stopError)) {
      error += (error.empty() ? "" : "\n") + stopError;
      ready = false;
    }
  }
  if (!ready) {
    std::cerr << "ERROR: " << error << "\n";
    return 1;
  }
  std::cout << "product database " << config.File() << " made with the engine tools: "
            << statements.size() << " statements of " << fs::path(schemaFile).filename().string()
            << " run as " << kSchemaOwner.UserId() << "\n";
  return 0;
}

}  // namespace svtool
