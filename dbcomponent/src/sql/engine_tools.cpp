/*
 * Builds each engine tool's command line from a constant table of format strings and field lists,
 * then starts the tool through RunProgramAndWait. Compile-time checks tie the table to the order
 * of EngineCommand and make each format's conversions match its list of fields. BuildEngineCommand
 * walks a format character by character and asks a Filler for each field's text. The Filler checks
 * path and connection values, and the first refusal stops the build. RunEngineCommand logs a
 * refusal under the tool's name and otherwise runs the built line from the tool folder.
 */
#include "engine_tools.h"

#include <optional>
#include <string_view>

#include "install_log.h"
#include "run_program.h"
#include "win/text.h"

namespace schemora {

namespace {

// clang-format off
constexpr EngineCommandLine kEngineCommandLines[] = {
    {EngineCommand::Dbinit, "dbinit.exe",
     "%s\\dbinit.exe -i -j %s -q -p %d %s\\%s -t %s\\vornlog1.log",
     {Field::ToolFolder, Field::Collation, Field::PageSize, Field::DbPath, Field::DbFile, Field::DbPath}, false},
    {EngineCommand::Dberase, "dberase.exe",
     "%s\\dberase.exe -q -y %s\\%s",
     {Field::ToolFolder, Field::DbPath, Field::DbFile}, false},
    {EngineCommand::Dbupgrad, "dbupgrad.exe",
     "dbupgrad.exe -i -j -q -c \"uid=%s;pwd=%s;dbf=%s\\%s\" ",
     {Field::UserId, Field::Password, Field::DbPath, Field::DbFile}, true},
    {EngineCommand::DbdsnWrite, "dbdsn.exe",
     "%s\\dbdsn.exe -ws \"UpgradeDSN\" -y \"ODBC;UID=%s;PWD=%s;DBN=UpgradeDSN;DBF=D:\\Orvane\\backup\\vorndat1.db;"
     "START=D:\\SQLANY\\win32\\dbeng7.exe;ASTOP=YES;INT=NO;DBG=YES;DMRF=NO\" ",
     {Field::ToolFolder, Field::UserId, Field::Password}, false},
    {EngineCommand::DbdsnDelete, "dbdsn.exe",
     "%s\\dbdsn.exe -ds \"UpgradeDSN\" -y ",
     {Field::ToolFolder}, false},
    {EngineCommand::DbisqlcCheckpoint, "dbisqlc.exe",
     "%s\\dbisqlc.exe -q -c \"UID=%s;PWD=%s\" checkpoint checkpoint ",
     {Field::ToolFolder, Field::UserId, Field::Password}, false},
    {EngineCommand::Dbbackup, "dbbackup.exe",
     "%s\\dbbackup.exe -c \"UID=%s;PWD=%s\" -d -t -w -y -o \"D:\\temp\\backup.txt\" \"D:\\Orvane\\backup\" ",
     {Field::ToolFolder, Field::UserId, Field::Password}, false},
    {EngineCommand::Dblog, "dblog.exe",
     "%s\\dblog.exe -t \"D:\\Orvane\\backup\\vornlog1.log\" \"D:\\Orvane\\backup\\vorndat1.db\"",
     {Field::ToolFolder}, false},
    {EngineCommand::DbvalidEngine, "dbvalid.exe",
     "%s\\dbvalid.exe -c \"uid=%s;pwd=%s;ENG=%s\" -f -o \"D:\\orvane\\database\\dbvalidate.log\"",
     {Field::ToolFolder, Field::UserId, Field::Password, Field::EngineName}, false},
    {EngineCommand::DbvalidFile, "dbvalid.exe",
     "%s\\dbvalid.exe -c \"uid=%s;pwd=%s;dbf=d:\\orvane\\database\\vorndat1.db\" -f -o "
     "\"D:\\orvane\\database\\dbvalidate.log\" ",
     {Field::ToolFolder, Field::UserId, Field::Password}, false},
};
// clang-format on

constexpr bool InCommandOrder() {
  // Row i must hold command i because CommandLineOf indexes the table by the enum's value. The
  // final count check also makes the number of rows equal Count, so a missing or extra row fails
  // the build.
  int i = 0;
  for (const auto& row : kEngineCommandLines)
    if (static_cast<int>(row.command) != i++) return false;
  return i == static_cast<int>(EngineCommand::Count);
}
static_assert(InCommandOrder(), "one row per command, in the order of EngineCommand");

// Each line has as many conversions as fields, and only %s and %d.
constexpr bool ConversionsMatchFields(const EngineCommandLine& row) {
  int conversions = 0;
  // Each '%' and the letter after it count as one conversion. Any other letter there fails the
  // check, and so do "%%" and a trailing '%'; in those cases p stops on a non-'s'/'d' character,
  // so the scan never reads past the terminator.
  for (const char* p = row.format; *p; ++p) {
    if (*p != '%') continue;
    ++p;
    if (*p != 's' && *p != 'd') return false;
    ++conversions;
  }
  int fields = 0;
  while (fields < kMaxFields && row.fields[fields] != Field::None) ++fields;
  // No field may follow the first None, so a list such as {ToolFolder, None, DbPath} is rejected.
  for (int i = fields; i < kMaxFields; ++i)
    if (row.fields[i] != Field::None) return false;
  // Dbinit, for example, has six conversions (five %s and one %d) and six fields.
  return conversions == fields;
}
constexpr bool AllConversionsMatch() {
  for (const auto& row : kEngineCommandLines)
    if (!ConversionsMatchFields(row)) return false;
  return true;
}
static_assert(AllConversionsMatch(), "a field for every conversion of every line");

// Characters below the space, plus DEL.
bool IsControl(char16_t c) { return c < 0x20 || c == 0x7F; }

bool PathValueOk(std::u16string_view value) {
  // "D:\data" passes. "-q", "/x", "D:\data\", "my db" and the empty string are all refused.
  if (value.empty() || value.front() == u'-' || value.front() == u'/' || value.back() == u'\\') return false;
  for (char16_t c : value)
    if (c == u' ' || c == u'"' || c == u';' || IsControl(c)) return false;
  return true;
}

// Produces the text of each field for one build. On a refusal it writes the reason into the
// caller's string and returns nullopt, which ends BuildEngineCommand at the first refused field.
// It holds a reference and a pointer, so it must not outlive `values` or `refusal`.
class Filler {
 public:
  Filler(const EngineCommandValues& values, std::string* refusal) : values_(values), refusal_(refusal) {}

  std::optional<std::u16string> Value(Field field) {
    // BuildEngineCommand range-checks loginRow before creating a Filler, so this index stays
    // within kDatabaseLogins. The login is looked up even for fields that do not use it.
    const DatabaseLogin& login = kDatabaseLogins[values_.loginRow];
    switch (field) {
      // The tool folder and the collation are inserted without checks.
      case Field::ToolFolder: return std::u16string(kEngineToolFolder);
      case Field::Collation: return values_.collation;
      // The page size is written in decimal, so 4096 becomes "4096".
      case Field::PageSize: return win::ToWide(std::to_string(values_.pageSize));
      case Field::DbPath: return Path(values_.dbPath, "the database folder (\"DBPath\")");
      case Field::DbFile: return Path(values_.dbFile, "the database file name (\"DBFileName\")");
      // The refusal names the login's row number, not the user id itself.
      case Field::UserId: return Connection(login.userId, std::string("the user id of login ") + Row());
      case Field::Password: return Password(login);
      case Field::EngineName: return Connection(values_.engineName, "the engine's name");
      case Field::None: break;
    }
    // This is reached only for Field::None or a value outside the enum. The static assertions keep
    // None out of any conversion's slot.
    return Refuse("a line without its field");
  }

 private:
  std::string Row() const { return std::to_string(values_.loginRow); }

  // Overwrites whatever the caller's string held.
  std::optional<std::u16string> Refuse(const std::string& why) {
    *refusal_ = why;
    return std::nullopt;
  }

  std::optional<std::u16string> Path(const std::u16string& value, const char* what) {
    if (PathValueOk(value)) return value;
    return Refuse(std::string(what) + " cannot stand on an engine tool's command line");
  }

  std::optional<std::u16string> Connection(std::u16string_view value, const std::string& what) {
    if (auto quoted = ConnectionValue(value)) return quoted;
    return Refuse(what + " cannot be quoted in a connection string");
  }

  std::optional<std::u16string> Password(const DatabaseLogin& login) {
    // The password is read only when a line needs it. Both refusals below name the setting and
    // never include the password's text.
    std::optional<std::u16string> password = DatabaseLoginPassword(values_.loginRow);
    if (!password)
      return Refuse(std::string("the secrets store cannot be read (setting ") + login.passwordSetting + ")");
    if (auto quoted = ConnectionValue(*password)) return quoted;
    return Refuse(std::string("the password of setting ") + login.passwordSetting +
                  " cannot be quoted in a connection string (it holds a '\"' or a control character)");
  }

  const EngineCommandValues& values_;
  std::string* refusal_;
};

}  // namespace

// "ab;c" becomes "{ab;c}", "a}b" becomes "{a}}b}", and "x" stays "x". Any value holding '"' gives
// nullopt. An empty value comes back empty, without braces.
std::optional<std::u16string> ConnectionValue(std::u16string_view value) {
  bool braces = false;
  for (char16_t c : value) {
    if (c == u'"' || IsControl(c)) return std::nullopt;
    // A ';' or '}' anywhere in the value forces braces.
    if (c == u';' || c == u'}') braces = true;
  }
  // A leading '{', a blank at either end or a trailing backslash also forces braces.
  if (!value.empty() &&
      (value.front() == u'{' || value.front() == u' ' || value.back() == u' ' || value.back() == u'\\'))
    braces = true;
  if (!braces) return std::u16string(value);
  std::u16string out = u"{";
  for (char16_t c : value) out += c == u'}' ? std::u16string(u"}}") : std::u16string(1, c);
  return out + u"}";
}

// Indexes the table directly; the static assertion on row order makes row i match command i. The
// command must be below Count.
const EngineCommandLine& CommandLineOf(EngineCommand command) { return kEngineCommandLines[static_cast<int>(command)]; }

bool BuildEngineCommand(EngineCommand command, const EngineCommandValues& values, BuiltCommand* built,
                        std::string* refusal) {
  // This check must come before the Filler exists, because Filler::Value indexes kDatabaseLogins
  // by this row.
  if (values.loginRow < 0 || values.loginRow >= kDatabaseLoginCount) {
    *refusal = "no login row " + std::to_string(values.loginRow);
    return false;
  }
  const EngineCommandLine& row = CommandLineOf(command);
  Filler filler(values, refusal);
  std::u16string line;
  int field = 0;
  for (const char* p = row.format; *p; ++p) {
    if (*p != '%') {
      // Literal characters are widened one byte at a time, which leaves ASCII text unchanged.
      line += static_cast<char16_t>(static_cast<unsigned char>(*p));
      continue;
    }
    ++p;  // 's' or 'd' (checked at compile time)
    // The field index advances once per conversion. This matches the fields one to one, as
    // ConversionsMatchFields guarantees.
    std::optional<std::u16string> value = filler.Value(row.fields[field++]);
    // Returns at the first refusal without touching `built`.
    if (!value) return false;
    line += *value;
  }
  built->line = std::move(line);
  // Only rows flagged startFromToolFolder get a full program path. For the others, the path stays
  // empty and the line's first word names the program.
  built->program =
      row.startFromToolFolder ? std::u16string(kEngineToolFolder) + u"\\" + win::ToWide(row.tool) : std::u16string();
  return true;
}

int RunEngineCommand(EngineCommand command, const EngineCommandValues& values, const char* source,
                     win::DWORD* exitCode) {
  BuiltCommand built;
  std::string refusal;
  // A refused line is never run. The function returns 0 and logs only the tool's name and the
  // refusal.
  if (!BuildEngineCommand(command, values, &built, &refusal)) {
    LogError(source, std::string(CommandLineOf(command).tool) + " not started: " + refusal);
    return 0;
  }
  // An empty program path is passed as nullptr.
  return RunProgramAndWait(built.line, kEngineToolFolder, built.program.empty() ? nullptr : built.program.c_str(),
                           exitCode);
}

}  // namespace schemora
