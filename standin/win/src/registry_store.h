// The registry's store: keys and values in the machine's registry.db.
// Every function expects the caller to hold the store (Store::Lock) and, for
// changes, a write transaction (Store::Write).
#pragma once
#include <sqlite3.h>

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "win/types.h"

namespace win::regstore {

using KeyId = std::int64_t;

// Fixed ids of the stored roots; HKEY_CLASSES_ROOT is HKLM\SOFTWARE\Classes.
constexpr KeyId kCurrentUser = 2;
constexpr KeyId kLocalMachine = 3;

struct Value {
  std::u16string name;
  DWORD type = 0;
  std::string data;  // exact bytes
};

// The text of a REG_SZ or REG_EXPAND_SZ value, up to its first terminator;
// none for the other types.
std::optional<std::u16string> StringText(const Value& v);

struct Child {
  KeyId id;
  std::u16string name;
};

// Thrown for a failure of the store itself (SQLite); the API turns it into a
// Win32 code.
struct StoreError {
  DWORD code;
  std::string message;
};

class Store {
 public:
  // The store of this process's machine, opened on first use (throws
  // MachineError when there is none).
  static Store& Get();
  static std::recursive_mutex& Mutex();
  // Forgets the open store (machine switched).
  static void Reset();

  sqlite3* db() const { return db_; }

  // A write transaction (BEGIN IMMEDIATE, waits for other processes); nested
  // uses join the outer one. odbc.ini is regenerated before the outermost
  // commit when a change touched the ODBC.INI subtree.
  class Write {
   public:
    explicit Write(Store& store);
    ~Write();
    void Commit();

   private:
    Store& store_;
    bool outer_;
    bool done_ = false;
  };

  bool KeyExists(KeyId id);
  std::optional<KeyId> FindChild(KeyId parent, std::u16string_view name);
  KeyId CreateChild(KeyId parent, std::u16string_view name, std::u16string_view keyClass);
  std::optional<KeyId> Parent(KeyId id);
  std::u16string Name(KeyId id);
  std::u16string Class(KeyId id);
  std::int64_t LastWrite(KeyId id);
  std::vector<Child> Children(KeyId parent);
  std::vector<Value> Values(KeyId key);
  std::optional<Value> GetValue(KeyId key, std::u16string_view name);
  void SetValue(KeyId key, std::u16string_view name, DWORD type, const std::string& data);
  bool DeleteValue(KeyId key, std::u16string_view name);
  void DeleteValues(KeyId key);
  void DeleteTree(KeyId key);  // the key itself, its subkeys and values
  void Touch(KeyId key);

  // HKLM\SOFTWARE\Classes, created when missing.
  KeyId ClassesRoot();

  // Marks odbc.ini stale when `key` lies in HKLM\SOFTWARE\ODBC\ODBC.INI
  // (or, for a deleted tree, is one of its ancestors).
  void NoteChange(KeyId key, bool orAncestor = false);

 private:
  Store() = default;
  void Open(const std::string& path);
  void Exec(const char* sql);
  bool InOdbcSubtree(KeyId key, bool orAncestor);
  void RegenerateOdbcIni();

  sqlite3* db_ = nullptr;
  int pid_ = 0;
  int depth_ = 0;
  bool odbcDirty_ = false;
  std::string machine_;
};

// The text of odbc.ini for the current store content.
std::string OdbcIniText(Store& store);

}  // namespace win::regstore

namespace win::regstore {

// Splits a subkey path at backslashes (empty components skipped). False for
// a path that starts with a backslash.
bool SplitKeyPath(std::u16string_view path, std::vector<std::u16string>& parts);
// "HKEY_LOCAL_MACHINE\Software\X" (or HKLM, HKCU, HKCR, ...): the root's
// stored id and the components below it. False for an unknown root.
bool ParseFullKeyPath(Store& store, std::u16string_view full, KeyId& root,
                      std::vector<std::u16string>& parts);
// Walks down from `from`; none when a component is missing.
std::optional<KeyId> FindPath(Store& store, KeyId from, const std::vector<std::u16string>& parts);
// Walks down creating what is missing (needs a write transaction).
KeyId CreatePath(Store& store, KeyId from, const std::vector<std::u16string>& parts,
                 bool* created = nullptr);

// UTF-16LE bytes of a text and back (for string values).
std::string WideBytes(std::u16string_view text);
std::u16string BytesWide(const std::string& bytes);

}  // namespace win::regstore
