// The fix-ups of the default classes of service and templates (report
// only), the default administrator's mailbox 11 and the reserved mailbox 13,
// and the move of a mailbox with every row that refers to it.
#include <cstdlib>
#include <string>
#include <vector>

#include "data_fixups.h"
#include "fixup_support.h"
#include "install_log.h"
#include "schemora/codes.h"
#include "win/text.h"

namespace schemora {

namespace {

std::string Narrow(const std::u16string& text) { return win::ToUtf8(text); }

// Only ASCII letters, digits and underscore pass, because catalog names are pasted unquoted into
// ALTER TABLE statements; any other character rejects the name.
bool IsPlainIdentifier(const std::u16string& name) {
  if (name.empty()) return false;
  for (char16_t c : name)
    if (!((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'_'))
      return false;
  return true;
}

// A key to QMMBoxUser as the catalog lists it: "F IS P" a column pair,
// several joined by commas.
struct MailboxKey {
  std::u16string table, role;
  std::u16string referring, referenced;  // "A" or "A, B"
};

// Example: the columns text "SDLid IS MailboxID" gives referring "SDLid" and referenced
// "MailboxID"; "A IS X,B IS Y" gives "A, B" and "X, Y". Pairs are split at each comma with nothing
// trimmed, and each must contain " IS " with its spaces.
bool ParseKey(const TextRow& row, MailboxKey* key) {
  if (row.size() < 3 || !IsPlainIdentifier(row[0]) || !IsPlainIdentifier(row[1])) return false;
  key->table = row[0];
  key->role = row[1];
  key->referring.clear();
  key->referenced.clear();
  std::u16string_view columns = row[2];
  while (!columns.empty()) {
    std::size_t comma = columns.find(u',');
    std::u16string_view pair = columns.substr(0, comma);
    std::size_t is = pair.find(u" IS ");
    if (is == std::u16string_view::npos) return false;
    std::u16string from(pair.substr(0, is)), to(pair.substr(is + 4));
    if (!IsPlainIdentifier(from) || !IsPlainIdentifier(to)) return false;
    key->referring += (key->referring.empty() ? u"" : u", ") + from;
    key->referenced += (key->referenced.empty() ? u"" : u", ") + to;
    columns = comma == std::u16string_view::npos ? std::u16string_view() : columns.substr(comma + 1);
  }
  // Column text that is empty yields no pair, so the row is rejected.
  return !key->referring.empty();
}

constexpr const char16_t* kMailboxKeysQuery =
    u"SELECT foreign_tname, role, columns FROM sys.sysforeignkeys where primary_tname='QMMBoxUser' "
    u"order by foreign_tname, role";

// The keys to QMMBoxUser; false (after an "E" line) when the catalog names
// one that cannot stand in a statement as it is.
bool MailboxKeys(FixUpRun& run, std::vector<MailboxKey>* keys) {
  keys->clear();
  for (const TextRow& row : run.Rows(kMailboxKeysQuery)) {
    MailboxKey key;
    if (!ParseKey(row, &key)) {
      LogError(kUpgradeSource, "ERROR: a foreign key to QMMBoxUser has a name or columns that are no plain "
                               "identifiers; the mailbox is not moved");
      // This returns before any key is dropped, so a rejected row leaves every key as it was.
      return false;
    }
    keys->push_back(std::move(key));
  }
  return true;
}

// The key dropped by its role and added again with the given actions.
bool RemakeKey(FixUpRun& run, const MailboxKey& key, const char16_t* actions) {
  std::string table = Narrow(key.table), role = Narrow(key.role);
  // The add step names no key, so the database gives it a new role name. The && skips the add when
  // the drop stops the move.
  return run.Exec(u"ALTER TABLE vorn." + key.table + u" DELETE FOREIGN KEY " + key.role,
                  "ERROR: Failed to ALTER TABLE vorn." + table + " DELETE FOREIGN KEY " + role) &&
         run.Exec(u"ALTER TABLE vorn." + key.table + u" ADD FOREIGN KEY (" + key.referring +
                      u") REFERENCES vorn.QMMBoxUser (" + key.referenced + u") \t\t\t\t\t\t\t" + actions,
                  "ERROR: Failed to ALTER TABLE vorn." + table + " ADD FOREIGN KEY " + role);
}

bool RemakeKeys(FixUpRun& run, const char16_t* actions) {
  std::vector<MailboxKey> keys;
  // A rejected catalog row becomes SCHEMORA_FAILED through Take; with continueOnError set, the
  // move goes on and no key is re-made.
  if (!MailboxKeys(run, &keys)) return run.Take(SCHEMORA_FAILED);
  for (const MailboxKey& key : keys)
    if (!RemakeKey(run, key, actions)) return false;
  return true;
}

// Rolls back what a move left open when it ends early or by an exception.
class MoveTransaction {
 public:
  // The transaction is opened on construction. The destructor rolls back only while the connection
  // still reports an open transaction, so a move that returns early or throws is undone there.
  explicit MoveTransaction(classlib::OdbcConnection& connection) : connection_(connection) {
    connection_.BeginTransaction();
  }
  ~MoveTransaction() {
    if (connection_.InTransaction()) connection_.Rollback();
  }
  bool Commit() { return connection_.Commit(); }

 private:
  classlib::OdbcConnection& connection_;
};

// MAX(MailBoxID)+1: the first id no mailbox has.
int FreeMailboxId(FixUpRun& run) {
  // When the query yields no number, as for an empty table, 1 is used. Example: ids 1 to 40 give
  // 41.
  return run.Number(u"SELECT MAX(MailBoxID)+1 FROM vorn.QMMBoxUser").value_or(1);
}

// A user that holds a reserved id moves to the first free id, which the
// mailbox counter then holds as the last id used.
bool MoveAwayToFreeId(FixUpRun& run, int reservedId) {
  // The free id is read before the move. The counter is set only when Take lets the run go on,
  // which with continueOnError includes a failed move.
  int freeId = FreeMailboxId(run);
  return run.Take(UpdateUserWithMailboxID(run.Connection(), run.Message(), run.ContinueOnError(), reservedId,
                                          freeId)) &&
         SetMailboxCounter(run, freeId);
}

}  // namespace

// Report only: nothing is modified, and the answer is 0 even when defaults are missing.
int CheckDefaultCOSAndTemplates(classlib::OdbcConnection& connection, MessageBuffer& message,
                                short continueOnError) {
  FixUpRun run(connection, message, continueOnError);
  run.Describe("Checking the existence of default Class of Services");
  // One flag per default id, in kDefaultCosIds order, so the missing ones can be listed after the
  // scan.
  bool seen[std::size(kDefaultCosIds)] = {};
  for (const TextRow& row : run.Rows(u"SELECT cosid FROM vorn.QMCOS")) {
    for (std::size_t i = 0; i < std::size(kDefaultCosIds); ++i) {
      // The comparison is of text with the decimal form, so only a cosid spelled exactly "-1" or
      // "1" through "5" counts as found.
      if (row.empty() || row[0] != Decimal(kDefaultCosIds[i])) continue;
      seen[i] = true;
      run.Log(" The Default Class of Service with COSID= " + std::to_string(kDefaultCosIds[i]) +
              " is found in QMCOS Table: ");
    }
  }
  for (std::size_t i = 0; i < std::size(kDefaultCosIds); ++i)
    if (!seen[i])
      run.Log(" Important: The Default Class of Service with COSID= " + std::to_string(kDefaultCosIds[i]) +
              " is not found in QMCOS Table: ");
  run.Tell("Checking the existence of default User Creation Templates", false, kDatabaseSource);
  for (const UserTemplate& t : kUserTemplates) {
    // A template is judged present by its user id alone; its mailbox id and class of service are
    // not checked.
    bool found = run.Found(std::u16string(u"SELECT CosID FROM vorn.QMMBoxUser WHERE UserID=") + t.userId);
    run.Tell(std::string(" The ") + t.name + (found ? " is found in" : " is missing in") + " QMMBoxUser table",
             false);
  }
  return 0;
}

// The administrator row (admin user id, type 1024, location 2) already at 11 gives 0. The admin
// user id on some other row gives SCHEMORA_FAILED after two "E" lines. Otherwise the administrator
// is moved to 11, after any other holder of 11 is moved away. When no row had the user id, the
// rows at 11 take it.
int CheckDefaultAdminUser(classlib::OdbcConnection& connection, MessageBuffer& message, short continueOnError) {
  FixUpRun run(connection, message, continueOnError);
  const std::u16string admin = kAdminUserId;
  const std::string adminText = Narrow(admin);
  run.Describe("Checking that Default admin user exist (type=1024 and location=2)");

  std::vector<TextRow> rows = run.Rows(u"SELECT MailBoxID, MailBoxNum FROM vorn.QMMBoxUser where UserID=" + admin +
                                       u" and UserType=1024 and Userlocation=2");
  bool adminRow = !rows.empty();
  bool adminAt11 = false;
  int adminId = 0;
  if (adminRow) {
    // Only the first matching row is used.
    adminId = std::atoi(Narrow(rows[0][0]).c_str());
    if (adminId == kAdminMailboxId) return 0;
  } else {
    rows = run.Rows(u"SELECT MailBoxID, mailboxnum FROM vorn.QMMBoxUser where UserID=" + admin + u" ");
    if (!rows.empty()) {
      run.Tell(" Error: User with UserID=" + adminText + " exists and is not an admin. ", true);
      run.Tell(" Error: Please delete the user with  MailBoxnum= " + Narrow(rows[0][1]) + "  and add user again ",
               true, kDatabaseSource);
      return SCHEMORA_FAILED;
    }
    // No row carries the admin user id. An admin-typed row already at 11 is then taken as the
    // administrator, so no move happens and only the user id is written below.
    adminAt11 = run.Found(u"SELECT MailBoxID, MailBoxNum FROM vorn.QMMBoxUser where MailBoxID=11 and UserType=1024 "
                          u"and Userlocation=2");
    // Otherwise the first admin-typed row is moved. With none, adminId stays 0; the move then
    // finds no row at 0, and only the keys are re-made.
    if (!adminAt11)
      adminId = run.Number(u"SELECT MailBoxID, mailboxnum FROM vorn.QMMBoxUser where UserType=1024 and "
                           u"Userlocation=2")
                    .value_or(0);
  }

  if (!adminAt11) {
    // Example: the administrator is at 25 and another user at 11. That user goes to MAX+1, say 41,
    // and the counter is set to 41; then 25 moves to 11.
    rows = run.Rows(u"SELECT mailboxnum FROM vorn.QMMBoxUser where mailboxid=11");
    if (!rows.empty()) {
      run.Log("Information: User with mailboxid=11 and MailBoxNum= " + Narrow(rows[0][0]) +
              " exist and is not an ADMIN. Error will be corrected automatically");
      if (!MoveAwayToFreeId(run, kAdminMailboxId)) return run.LastStatement();
    }
    if (!run.Take(UpdateUserWithMailboxID(connection, message, continueOnError, adminId, kAdminMailboxId)))
      return run.LastStatement();
  }

  // This step runs only when no row had the admin user id; a matched administrator row already
  // carries it.
  if (!adminRow) {
    // Mailbox 11 takes the administrator's user id, in every table that keeps it.
    for (const char* table : {"QMMboxUser", "VXStation", "QMPDL"}) {
      std::u16string wideTable = win::ToWide(table);
      // Tables with no row at 11 are skipped, so no UPDATE runs against them.
      if (!run.Found(u"SELECT MailBoxID FROM vorn." + wideTable + u" where MailBoxID=11")) continue;
      std::string statement = std::string("UPDATE vorn.") + table + " set UserID=" + adminText + " where MailBoxID=11";
      if (!run.Exec(win::ToWide(statement), "ERROR: Failed to " + statement)) return run.LastStatement();
    }
  }
  return run.LastStatement();
}

int CheckReservedMailboxIDs(classlib::OdbcConnection& connection, MessageBuffer& message, short continueOnError) {
  // ownerHeldIt is not passed on; only the code is returned.
  bool ownerHeldIt = false;
  return ResolveReservedMailboxID(connection, message, continueOnError, kSyncAdminUserId, kSyncAdminMailboxId,
                                  &ownerHeldIt);
}

// The owner already at the reserved id gives 0. Otherwise any other holder moves to the first free
// id, and then the owner, if a row has its user id, moves to the reserved id. The answer is the
// code of the last failed step, or 0.
int ResolveReservedMailboxID(classlib::OdbcConnection& connection, MessageBuffer& message, short continueOnError,
                             const std::u16string& userIdLiteral, int reservedMailboxId, bool* ownerHeldIt) {
  FixUpRun run(connection, message, continueOnError);
  const std::u16string reserved = Decimal(reservedMailboxId);
  *ownerHeldIt = run.Found(u"SELECT 1 FROM vorn.QMMBoxUser where UserID=" + userIdLiteral + u" and MailBoxID=" +
                           reserved);
  if (*ownerHeldIt) return 0;

  std::vector<TextRow> holder = run.Rows(u"SELECT MailBoxNum FROM vorn.QMMBoxUser where MailBoxID=" + reserved);
  if (!holder.empty()) {
    run.Log("Information: User with  MailBoxNum = " + Narrow(holder[0][0]) + "  has MailboxID = " +
            std::to_string(reservedMailboxId) +
            " which is reserved by the system. The conflict will be resolved automatically.");
    if (!MoveAwayToFreeId(run, reservedMailboxId)) return run.LastFailure();
  }
  // With no row carrying the user id, nothing moves, and the reserved id is left free.
  if (std::optional<int> ownerId =
          run.Number(u"SELECT MailBoxID FROM vorn.QMMBoxUser where UserID=" + userIdLiteral)) {
    if (!run.Take(UpdateUserWithMailboxID(connection, message, continueOnError, *ownerId, reservedMailboxId)))
      return run.LastFailure();
  }
  return run.LastFailure();
}

// The keys are first re-made ON UPDATE CASCADE, so that changing QMMBoxUser.MailBoxID carries the
// new id into every referring row. Then they are re-made ON UPDATE RESTRICT, so later changes to
// the id are refused. When oldMailboxId has no row, the update is skipped, but the keys are still
// re-made twice.
int UpdateUserWithMailboxID(classlib::OdbcConnection& connection, MessageBuffer& message, short continueOnError,
                            int oldMailboxId, int newMailboxId) {
  FixUpRun run(connection, message, continueOnError);
  const std::string oldId = std::to_string(oldMailboxId), newId = std::to_string(newMailboxId);
  run.Log("Information: UpdateUserWithMailboxID is called  OldMailboxID=" + oldId + " and NewMailBoxID=" + newId);
  // The transaction is opened before any key is dropped, so an early return or a throwing probe
  // leaves it to the destructor's rollback.
  MoveTransaction transaction(connection);

  // Every key follows the new id while the user moves...
  if (!RemakeKeys(run, u"ON DELETE CASCADE ON UPDATE CASCADE")) return run.LastFailure();
  if (run.Found(u"SELECT MailBoxID FROM vorn.QMMBoxUser where MailBoxID=" + win::ToWide(oldId))) {
    std::string statement = "UPDATE vorn.QMMBoxUser set MailBoxID=" + newId + " where MailBoxID=" + oldId;
    if (!run.Exec(win::ToWide(statement), "ERROR: Failed to " + statement)) return run.LastFailure();
  }
  // ...and refuses a changed id again afterwards. The database named the
  // re-made keys itself, so each is found again by its table and columns.
  if (!RemakeKeys(run, u"ON DELETE CASCADE ON UPDATE RESTRICT")) return run.LastFailure();
  // This is reached when every step succeeded or continueOnError let failures pass; the answer is
  // the last failed statement's code, or 0.
  transaction.Commit();
  return run.LastFailure();
}

}  // namespace schemora
