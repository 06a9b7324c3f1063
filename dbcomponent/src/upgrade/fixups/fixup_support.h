// What the data fix-ups share: the built-in mailboxes known by their user
// ids, and FixUpRun, which carries one fix-up's connection, buffer and
// continueOnError and keeps its answer by the conventions of data_fixups.h.
#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "classlib/odbc_connection.h"
#include "message_buffer.h"
#include "upgrade_sql.h"

namespace schemora {

inline constexpr const char16_t* kAdminUserId = u"0x20e2b463f919cf11abfd0020af3dfd34";
inline constexpr int kAdminMailboxId = 11;
inline constexpr const char16_t* kSyncAdminUserId = u"0xa7f02a47a16711d5a86300b0d04359a4";
inline constexpr int kSyncAdminMailboxId = 13;

// The user creation templates, in the order the fix-ups check them.
struct UserTemplate {
  const char* name;  // "Remote User Template", ...
  const char16_t* userId;
  int mailboxId;  // reserved for it
  int cosId;      // its class of service at install
};
inline constexpr UserTemplate kUserTemplates[] = {
    {"Remote User Template", u"0x02000000000000000000000000000000", 7, 1},
    {"Directory Entry User Template", u"0x03000000000000000000000000000000", 8, 2},
    {"Admin Only Template", u"0x6069926e5a7dd511a85700b0d04359a4", 12, 5},
    {"Regular User Template", u"0x06000000000000000000000000000000", 1, 1},
    {"Basic User Template", u"0x07000000000000000000000000000000", 2, 2},
    {"Executive User Template", u"0x04000000000000000000000000000000", 3, 3},
    {"Assistant Template", u"0x05000000000000000000000000000000", 4, 4},
    {"Administrator Template", u"0x08000000000000000000000000000000", 5, 5},
};

// The default classes of service.
inline constexpr int kDefaultCosIds[] = {-1, 1, 2, 3, 4, 5};

class FixUpRun {
 public:
  FixUpRun(classlib::OdbcConnection& connection, MessageBuffer& message, short continueOnError)
      : connection_(connection), message_(message), continueOnError_(continueOnError) {}

  classlib::OdbcConnection& Connection() { return connection_; }
  MessageBuffer& Message() { return message_; }
  short ContinueOnError() const { return continueOnError_; }

  // The description: into the buffer, and logged as "I" under `source`.
  void Describe(const std::string& text, const char* source = nullptr);
  // A line written into the buffer and logged, as "I" or "E".
  void Tell(const std::string& text, bool error, const char* source = nullptr);
  void Log(const std::string& text);  // "I", not into the buffer

  bool Found(const std::u16string& query) { return schemora::Found(connection_, query); }
  std::vector<TextRow> Rows(const std::u16string& query) { return ReadRows(connection_, query); }
  // The first column of the first row, as a number (nullopt when none).
  std::optional<int> Number(const std::u16string& query);

  // Runs a modifying statement after writing its error text. False when the
  // fix-up must stop (a failure without continueOnError).
  bool Exec(const std::u16string& statement, std::string_view errorText);
  // Takes the answer of a helper that follows the same rule (a move).
  bool Take(int answer);

  int LastStatement() const { return lastStatement_; }  // 0 when the last one succeeded
  int LastFailure() const { return lastFailure_; }

 private:
  classlib::OdbcConnection& connection_;
  MessageBuffer& message_;
  short continueOnError_;
  int lastStatement_ = 0;
  int lastFailure_ = 0;
};

// The number as text, for statements and lines.
std::u16string Decimal(int value);

// The mailbox counter set to a mailbox id just used: the statement and its
// error text. The counter holds the last id used (the id the move gave).
bool SetMailboxCounter(FixUpRun& run, int lastUsedId);

}  // namespace schemora
