/*
 * Keeps the registry in an SQLite database under the machine root: a keys table forming a tree and
 * a vals table of typed blobs, both matched on case-folded names. Store::Get hands out one
 * process-wide store and reopens it when the machine root or the process id changes. Store::Write
 * wraps changes in nested transactions, of which only the outermost begins, commits or rolls back.
 * Changes that InOdbcSubtree places in the ODBC.INI subtree mark the transaction, so its outer
 * Commit rewrites odbc.ini first. Free functions split and resolve key paths and convert UTF-16
 * text to and from little-endian bytes.
 */
#include "registry_store.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <memory>

#include "internal.h"
#include "win/machine.h"
#include "win/registry.h"
#include "win/text.h"

namespace win::regstore {

namespace {

// Keys form a tree through parent, and fold holds the case-folded name, so sibling names are
// unique whatever their case. Values are keyed by (key, fold). The two top-level rows are seeded
// with fixed ids, and INSERT OR IGNORE lets the script run on every open.
constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS keys(
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  parent INTEGER,
  name TEXT NOT NULL,
  fold TEXT NOT NULL,
  class TEXT NOT NULL DEFAULT '',
  mtime INTEGER NOT NULL DEFAULT 0);
CREATE UNIQUE INDEX IF NOT EXISTS keys_by_parent ON keys(parent, fold);
CREATE TABLE IF NOT EXISTS vals(
  key INTEGER NOT NULL,
  name TEXT NOT NULL,
  fold TEXT NOT NULL,
  type INTEGER NOT NULL,
  data BLOB NOT NULL,
  PRIMARY KEY(key, fold)) WITHOUT ROWID;
INSERT OR IGNORE INTO keys(id, parent, name, fold) VALUES
  (2, NULL, 'HKEY_CURRENT_USER', 'HKEY_CURRENT_USER'),
  (3, NULL, 'HKEY_LOCAL_MACHINE', 'HKEY_LOCAL_MACHINE');
)sql";

std::string Utf8(std::u16string_view s) { return ToUtf8(s); }
// Every lookup, uniqueness check and ordering compares this folded UTF-8 text.
std::string Fold(std::u16string_view s) { return ToUtf8(detail::FoldCase(s)); }

// Windows FILETIME units: 100 ns since 1601-01-01.
std::int64_t FileTimeNow() {
  auto since1970 = std::chrono::duration_cast<std::chrono::microseconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                       .count();
  // Microseconds times 10 give 100 ns ticks, and the added constant moves the origin from 1970 to
  // 1601.
  return since1970 * 10 + 116444736000000000LL;
}

// One prepared statement, reset and unbound when it goes out of scope.
class Stmt {
 public:
  Stmt(sqlite3* db, const char* sql) : db_(db) {
    // A statement that fails to prepare is reported as ERROR_REGISTRY_CORRUPT.
    if (sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK)
      throw StoreError{ERROR_REGISTRY_CORRUPT, sqlite3_errmsg(db)};
  }
  ~Stmt() { sqlite3_finalize(stmt_); }
  Stmt(const Stmt&) = delete;
  Stmt& operator=(const Stmt&) = delete;

  Stmt& Bind(int i, std::int64_t v) {
    sqlite3_bind_int64(stmt_, i, v);
    return *this;
  }
  Stmt& Bind(int i, const std::string& v) {
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so the argument string may go away right after
    // binding.
    sqlite3_bind_text(stmt_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
    return *this;
  }
  Stmt& BindBlob(int i, const std::string& v) {
    sqlite3_bind_blob(stmt_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
    return *this;
  }
  // True while a row is there.
  bool Step() {
    int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    // SQLITE_BUSY, which comes only after the busy timeout, maps to ERROR_CANTWRITE; every other
    // error maps to ERROR_REGISTRY_CORRUPT.
    throw StoreError{rc == SQLITE_BUSY ? ERROR_CANTWRITE : ERROR_REGISTRY_CORRUPT,
                     sqlite3_errmsg(db_)};
  }
  std::int64_t Int(int col) { return sqlite3_column_int64(stmt_, col); }
  std::string Text(int col) {
    // A NULL column gives an empty string. The byte count is used, so embedded NULs are kept.
    auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, col));
    return p ? std::string(p, sqlite3_column_bytes(stmt_, col)) : std::string();
  }
  std::string Blob(int col) {
    auto* p = static_cast<const char*>(sqlite3_column_blob(stmt_, col));
    return p ? std::string(p, sqlite3_column_bytes(stmt_, col)) : std::string();
  }

 private:
  sqlite3* db_;
  sqlite3_stmt* stmt_ = nullptr;
};

}  // namespace

namespace {
// The open store stays reachable for the life of the process: closing it from
// a static destructor could race other statics that still log or read.
Store* current = nullptr;
// Stores a parent process opened before fork: never used or closed here.
std::vector<Store*>* abandoned = new std::vector<Store*>();
}  // namespace

// A machine switch closes the store, so a new machine at a reused path never
// sees the old file.
const bool kResetRegistered = (OnMachineReset(&Store::Reset), true);

// Decodes little-endian UTF-16 up to the first NUL unit, ignoring a trailing odd byte. Types other
// than REG_SZ and REG_EXPAND_SZ give nullopt.
std::optional<std::u16string> StringText(const Value& v) {
  if (v.type != REG_SZ && v.type != REG_EXPAND_SZ) return std::nullopt;
  std::u16string text;
  for (std::size_t i = 0; i + 1 < v.data.size(); i += 2) {
    char16_t c = static_cast<char16_t>(static_cast<unsigned char>(v.data[i]) |
                                       (static_cast<unsigned char>(v.data[i + 1]) << 8));
    if (c == 0) break;
    text.push_back(c);
  }
  return text;
}

std::recursive_mutex& Store::Mutex() {
  // The mutex is heap-allocated and never destroyed, so it can still be locked during static
  // destruction.
  static auto* mutex = new std::recursive_mutex();
  return *mutex;
}

Store& Store::Get() {
  const std::string& root = MachineRoot();
  // After fork, the inherited store carries the parent's pid. It is set aside unclosed and a fresh
  // connection is opened.
  if (current && current->pid_ != ::getpid()) {
    abandoned->push_back(current);
    current = nullptr;
  }
  // A changed machine root closes the old store, so the file under the new root is opened.
  if (current && current->machine_ != root) Reset();
  if (!current) {
    auto* s = new Store();
    s->machine_ = root;
    s->pid_ = ::getpid();
    try {
      s->Open(root + "/registry.db");
    } catch (...) {
      if (s->db_) sqlite3_close_v2(s->db_);
      delete s;
      throw;
    }
    current = s;
  }
  return *current;
}

void Store::Reset() {
  std::lock_guard<std::recursive_mutex> guard(Mutex());
  if (!current) return;
  if (current->pid_ == ::getpid()) {
    if (current->db_) sqlite3_close_v2(current->db_);
    delete current;
  } else {
    abandoned->push_back(current);
  }
  current = nullptr;
}

void Store::Open(const std::string& path) {
  if (sqlite3_open_v2(path.c_str(), &db_,
                      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                      nullptr) != SQLITE_OK) {
    // SQLite may return a handle even when opening fails, so its message is read and the handle is
    // closed.
    std::string msg = db_ ? sqlite3_errmsg(db_) : "cannot open";
    sqlite3_close_v2(db_);
    db_ = nullptr;
    throw StoreError{ERROR_CANTOPEN, path + ": " + msg};
  }
  // Waits up to 30 seconds for another connection's write lock before a step reports SQLITE_BUSY.
  sqlite3_busy_timeout(db_, 30000);
  Exec("PRAGMA journal_mode=WAL");
  Exec("PRAGMA synchronous=NORMAL");
  // The schema runs inside a write transaction, so its tables and seed rows appear together.
  Write w(*this);
  Exec(kSchema);
  w.Commit();
}

void Store::Exec(const char* sql) {
  char* err = nullptr;
  if (sqlite3_exec(db_, sql, nullptr, nullptr, &err) != SQLITE_OK) {
    std::string msg = err ? err : "sqlite error";
    sqlite3_free(err);
    throw StoreError{ERROR_REGISTRY_CORRUPT, msg};
  }
}

// Only the outermost Write starts a transaction; nested ones, such as the one in ClassesRoot
// inside another write, just raise depth_ and join it. BEGIN IMMEDIATE takes the write lock at the
// start rather than at the first write.
Store::Write::Write(Store& store) : store_(store), outer_(store.depth_ == 0) {
  if (outer_) {
    store_.Exec("BEGIN IMMEDIATE");
    store_.odbcDirty_ = false;
  }
  ++store_.depth_;
}

void Store::Write::Commit() {
  if (done_) return;
  if (outer_) {
    // odbc.ini is rewritten before COMMIT. If either step throws, done_ stays false and the
    // destructor rolls the transaction back.
    if (store_.odbcDirty_) store_.RegenerateOdbcIni();
    store_.Exec("COMMIT");
    store_.odbcDirty_ = false;
  }
  done_ = true;
  // A nested Commit only lowers depth_; its changes become durable with the outer Commit.
  --store_.depth_;
}

Store::Write::~Write() {
  // An inner Write dropped without Commit only lowers depth_, and its changes stay in the outer
  // transaction.
  if (done_) return;
  --store_.depth_;
  if (outer_) {
    // The rollback's result is ignored.
    sqlite3_exec(store_.db_, "ROLLBACK", nullptr, nullptr, nullptr);
    store_.odbcDirty_ = false;
  }
}

bool Store::KeyExists(KeyId id) {
  Stmt s(db_, "SELECT 1 FROM keys WHERE id = ?1");
  s.Bind(1, id);
  return s.Step();
}

std::optional<KeyId> Store::FindChild(KeyId parent, std::u16string_view name) {
  Stmt s(db_, "SELECT id FROM keys WHERE parent = ?1 AND fold = ?2");
  s.Bind(1, parent).Bind(2, Fold(name));
  if (s.Step()) return s.Int(0);
  return std::nullopt;
}

KeyId Store::CreateChild(KeyId parent, std::u16string_view name, std::u16string_view keyClass) {
  Stmt s(db_, "INSERT INTO keys(parent, name, fold, class, mtime) VALUES (?1, ?2, ?3, ?4, ?5)");
  s.Bind(1, parent).Bind(2, Utf8(name)).Bind(3, Fold(name)).Bind(4, Utf8(keyClass));
  s.Bind(5, FileTimeNow());
  // The unique index makes this step throw if the folded name already exists under parent.
  // CreateKey, WriteTree, CreatePath and ClassesRoot look the name up with FindChild first.
  s.Step();
  KeyId id = sqlite3_last_insert_rowid(db_);
  // Creating a child counts as a write to the parent, so the parent's mtime is updated.
  Touch(parent);
  NoteChange(id);
  return id;
}

std::optional<KeyId> Store::Parent(KeyId id) {
  // Top-level rows and unknown ids both give nullopt.
  Stmt s(db_, "SELECT parent FROM keys WHERE id = ?1 AND parent IS NOT NULL");
  s.Bind(1, id);
  if (s.Step()) return s.Int(0);
  return std::nullopt;
}

std::u16string Store::Name(KeyId id) {
  Stmt s(db_, "SELECT name FROM keys WHERE id = ?1");
  s.Bind(1, id);
  return s.Step() ? FromUtf8(s.Text(0)) : std::u16string();
}

std::u16string Store::Class(KeyId id) {
  Stmt s(db_, "SELECT class FROM keys WHERE id = ?1");
  s.Bind(1, id);
  return s.Step() ? FromUtf8(s.Text(0)) : std::u16string();
}

std::int64_t Store::LastWrite(KeyId id) {
  Stmt s(db_, "SELECT mtime FROM keys WHERE id = ?1");
  s.Bind(1, id);
  return s.Step() ? s.Int(0) : 0;
}

std::vector<Child> Store::Children(KeyId parent) {
  // Ordering by folded name fixes the enumeration indexes that RegEnumKeyEx uses.
  Stmt s(db_, "SELECT id, name FROM keys WHERE parent = ?1 ORDER BY fold");
  s.Bind(1, parent);
  std::vector<Child> out;
  while (s.Step()) out.push_back(Child{s.Int(0), FromUtf8(s.Text(1))});
  return out;
}

std::vector<Value> Store::Values(KeyId key) {
  Stmt s(db_, "SELECT name, type, data FROM vals WHERE key = ?1 ORDER BY fold");
  s.Bind(1, key);
  std::vector<Value> out;
  while (s.Step())
    out.push_back(Value{FromUtf8(s.Text(0)), static_cast<DWORD>(s.Int(1)), s.Blob(2)});
  return out;
}

std::optional<Value> Store::GetValue(KeyId key, std::u16string_view name) {
  Stmt s(db_, "SELECT name, type, data FROM vals WHERE key = ?1 AND fold = ?2");
  s.Bind(1, key).Bind(2, Fold(name));
  if (s.Step()) return Value{FromUtf8(s.Text(0)), static_cast<DWORD>(s.Int(1)), s.Blob(2)};
  return std::nullopt;
}

// A value set again under another spelling keeps its first spelling, as Windows.
void Store::SetValue(KeyId key, std::u16string_view name, DWORD type, const std::string& data) {
  Stmt s(db_,
         "INSERT INTO vals(key, name, fold, type, data) VALUES (?1, ?2, ?3, ?4, ?5) "
         "ON CONFLICT(key, fold) DO UPDATE SET type = excluded.type, data = excluded.data");
  s.Bind(1, key).Bind(2, Utf8(name)).Bind(3, Fold(name)).Bind(4, type).BindBlob(5, data);
  s.Step();
  Touch(key);
  NoteChange(key);
}

bool Store::DeleteValue(KeyId key, std::u16string_view name) {
  Stmt s(db_, "DELETE FROM vals WHERE key = ?1 AND fold = ?2");
  s.Bind(1, key).Bind(2, Fold(name));
  s.Step();
  // sqlite3_changes tells whether a row matched; the key is touched only then.
  bool deleted = sqlite3_changes(db_) > 0;
  if (deleted) {
    Touch(key);
    NoteChange(key);
  }
  return deleted;
}

void Store::DeleteValues(KeyId key) {
  Stmt s(db_, "DELETE FROM vals WHERE key = ?1");
  s.Bind(1, key);
  s.Step();
  Touch(key);
  NoteChange(key);
}

void Store::DeleteTree(KeyId key) {
  // The ODBC check runs before deletion because afterwards the key's names and parents can no
  // longer be walked. orAncestor also counts deleting a key that lies above the ODBC.INI key.
  NoteChange(key, true);
  auto parent = Parent(key);
  {
    // The recursive query collects the key and all its descendants. Values are deleted first, then
    // keys.
    Stmt s(db_,
           "WITH RECURSIVE sub(id) AS (SELECT ?1 UNION ALL "
           "SELECT k.id FROM keys k JOIN sub ON k.parent = sub.id) "
           "DELETE FROM vals WHERE key IN sub");
    s.Bind(1, key);
    s.Step();
  }
  {
    // parent IS NOT NULL keeps a top-level row, so deleting a top-level key only empties it.
    Stmt s(db_,
           "WITH RECURSIVE sub(id) AS (SELECT ?1 UNION ALL "
           "SELECT k.id FROM keys k JOIN sub ON k.parent = sub.id) "
           "DELETE FROM keys WHERE id IN sub AND parent IS NOT NULL");
    s.Bind(1, key);
    s.Step();
  }
  // The parent was read before its rows were deleted.
  if (parent) Touch(*parent);
}

void Store::Touch(KeyId key) {
  Stmt s(db_, "UPDATE keys SET mtime = ?2 WHERE id = ?1");
  s.Bind(1, key).Bind(2, FileTimeNow());
  s.Step();
}

KeyId Store::ClassesRoot() {
  // Looked up on every use. A missing SOFTWARE or Classes key is created in a Write that joins any
  // transaction already open.
  auto software = FindChild(kLocalMachine, u"SOFTWARE");
  if (software) {
    if (auto classes = FindChild(*software, u"Classes")) return *classes;
  }
  Write w(*this);
  KeyId sw = software ? *software : CreateChild(kLocalMachine, u"SOFTWARE", u"");
  KeyId classes = CreateChild(sw, u"Classes", u"");
  w.Commit();
  return classes;
}

// The path of folded names from the root down to `key`.
bool Store::InOdbcSubtree(KeyId key, bool orAncestor) {
  static const std::u16string kPath[] = {u"HKEY_LOCAL_MACHINE", u"SOFTWARE", u"ODBC", u"ODBC.INI"};
  std::vector<std::u16string> names;
  std::optional<KeyId> at = key;
  // names runs from key up to its top-level row.
  while (at) {
    names.push_back(detail::FoldCase(Name(*at)));
    at = Parent(*at);
  }
  // names runs from `key` up to the root; compare from the root down.
  for (std::size_t i = 0; i < 4 && i < names.size(); ++i)
    if (names[names.size() - 1 - i] != kPath[i]) return false;
  // Example: for a key five levels down whose top four folded names equal kPath, the result is
  // true. For a two-level key matching the first two names, it is true only with orAncestor. A key
  // whose top-level name differs fails at the first comparison.
  return names.size() >= 4 || orAncestor;
}

void Store::NoteChange(KeyId key, bool orAncestor) {
  // Once the flag is set, later changes in the same transaction skip the walk up the tree.
  if (!odbcDirty_ && InOdbcSubtree(key, orAncestor)) odbcDirty_ = true;
}

void Store::RegenerateOdbcIni() {
  std::string path = machine_ + "/odbc.ini";
  // A failure throws, which makes the outer Commit fail and roll back.
  if (!detail::WriteFileAtomic(path, OdbcIniText(*this)))
    throw StoreError{ERROR_CANTWRITE, "cannot write " + path};
}

}  // namespace win::regstore

namespace win::regstore {

bool SplitKeyPath(std::u16string_view path, std::vector<std::u16string>& parts) {
  parts.clear();
  // A leading backslash is refused. Doubled and trailing backslashes yield no empty parts: the
  // path a, two backslashes, b, backslash gives {a, b}, and an empty path gives no parts and
  // succeeds.
  if (!path.empty() && path[0] == u'\\') return false;
  std::size_t start = 0;
  // The <= lets the segment after the last backslash be taken; once start passes the end, the loop
  // stops.
  while (start <= path.size()) {
    std::size_t end = path.find(u'\\', start);
    if (end == std::u16string_view::npos) end = path.size();
    if (end > start) parts.emplace_back(path.substr(start, end - start));
    start = end + 1;
  }
  return true;
}

bool ParseFullKeyPath(Store& store, std::u16string_view full, KeyId& root,
                      std::vector<std::u16string>& parts) {
  // The head before the first backslash picks the root by long or short name in any case, and the
  // rest splits into parts. HKCR resolves, and may create, the classes key.
  std::size_t cut = full.find(u'\\');
  std::u16string_view head = full.substr(0, cut);
  std::u16string_view tail = cut == std::u16string_view::npos ? std::u16string_view()
                                                              : full.substr(cut + 1);
  if (detail::EqualNoCase(head, u"HKEY_LOCAL_MACHINE") || detail::EqualNoCase(head, u"HKLM"))
    root = kLocalMachine;
  else if (detail::EqualNoCase(head, u"HKEY_CURRENT_USER") || detail::EqualNoCase(head, u"HKCU"))
    root = kCurrentUser;
  else if (detail::EqualNoCase(head, u"HKEY_CLASSES_ROOT") || detail::EqualNoCase(head, u"HKCR"))
    root = store.ClassesRoot();
  else
    return false;
  return SplitKeyPath(tail, parts);
}

std::optional<KeyId> FindPath(Store& store, KeyId from, const std::vector<std::u16string>& parts) {
  std::optional<KeyId> at = from;
  for (const auto& part : parts) {
    at = store.FindChild(*at, part);
    // Stops at the first missing part; an empty parts list returns from itself.
    if (!at) return std::nullopt;
  }
  return at;
}

KeyId CreatePath(Store& store, KeyId from, const std::vector<std::u16string>& parts,
                 bool* created) {
  KeyId at = from;
  // *created reports whether any part, not only the last, had to be made. New keys get an empty
  // class.
  if (created) *created = false;
  for (const auto& part : parts) {
    if (auto child = store.FindChild(at, part)) {
      at = *child;
    } else {
      at = store.CreateChild(at, part, u"");
      if (created) *created = true;
    }
  }
  return at;
}

std::string WideBytes(std::u16string_view text) {
  std::string out;
  // Little-endian: u'A' becomes 0x41, 0x00.
  out.reserve(text.size() * 2);
  for (char16_t c : text) {
    out.push_back(static_cast<char>(c & 0xFF));
    out.push_back(static_cast<char>(c >> 8));
  }
  return out;
}

std::u16string BytesWide(const std::string& bytes) {
  std::u16string out;
  // The inverse of WideBytes; a trailing odd byte is dropped.
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
    out.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                        (static_cast<unsigned char>(bytes[i + 1]) << 8)));
  return out;
}

}  // namespace win::regstore
