// The Win32 registry calls over the store. Handles are heap objects checked
// against the set of open handles, so a closed or foreign handle fails with
// ERROR_INVALID_HANDLE instead of being used.
#include "win/registry.h"

#include <cstring>
#include <functional>
#include <set>

#include "internal.h"
#include "registry_store.h"
#include "win/fault.h"
#include "win/machine.h"
#include "win/text.h"

namespace win {

using regstore::KeyId;
using regstore::Store;
using regstore::StoreError;

// Every HKEY handed out points either at an entry of roots or at a heap object from NewHandle that
// is registered in Live. Resolve tells the two apart by address.
struct RegKey {
  int root;  // 0..2 for the predefined keys, -1 for an opened key
  KeyId id;
  REGSAM access;
};

namespace {

// These are the generic and maximum-allowed bits a caller may pass in REGSAM. Normalize widens
// them into the specific KEY_ rights that Allowed compares against.
constexpr REGSAM kGenericRead = 0x80000000;
constexpr REGSAM kGenericWrite = 0x40000000;
constexpr REGSAM kGenericAll = 0x10000000;
constexpr REGSAM kMaximumAllowed = 0x02000000;

// The three predefined handles sit at fixed addresses, so Resolve and RegCloseKey recognise them
// by pointer range. Entry 0 has no stored id of its own and is mapped to the classes key each time
// it is used.
RegKey roots[3] = {{0, 0, KEY_ALL_ACCESS}, {1, regstore::kCurrentUser, KEY_ALL_ACCESS},
                   {2, regstore::kLocalMachine, KEY_ALL_ACCESS}};

// Holds the address of every handle made by NewHandle and not yet closed. It is allocated once and
// never freed, so it stays usable during static destruction. It is read and changed only while the
// store mutex is held.
std::set<RegKey*>& Live() {
  static auto* live = new std::set<RegKey*>();
  return *live;
}

// Example: GENERIC_READ alone becomes GENERIC_READ | KEY_READ, so Allowed(key, KEY_QUERY_VALUE)
// passes. The WOW64 view flags are stripped so they never count as rights.
REGSAM Normalize(REGSAM access) {
  if (access & (kGenericAll | kMaximumAllowed)) access |= KEY_ALL_ACCESS;
  if (access & kGenericRead) access |= KEY_READ;
  if (access & kGenericWrite) access |= KEY_WRITE;
  return access & ~(KEY_WOW64_32KEY | KEY_WOW64_64KEY);
}

// Runs one registry call under the store lock, turning a store failure into
// its Win32 code.
LONG Call(const char* operation, const std::function<LONG(Store&)>& body) {
  // When fault::Check yields a code for this operation name, that code is the result, and the lock
  // and the store are never touched.
  if (auto code = fault::Check(operation)) return static_cast<LONG>(*code);
  // The mutex is recursive because Store::Get may call Store::Reset, which locks it again on the
  // same thread.
  std::lock_guard<std::recursive_mutex> guard(Store::Mutex());
  try {
    // Store::Get opens or reopens the database on demand. A StoreError from that or from the body
    // ends as its code, while other exceptions propagate.
    return body(Store::Get());
  } catch (const StoreError& e) {
    return static_cast<LONG>(e.code);
  }
}

// The stored key a handle stands for.
LONG Resolve(Store& store, HKEY key, KeyId& id) {
  // Predefined handles are matched by address first because they are never in Live. The classes
  // root is looked up, and created if absent, on every call.
  if (!key) return ERROR_INVALID_HANDLE;
  if (key >= roots && key < roots + 3) {
    id = key->root == 0 ? store.ClassesRoot() : key->id;
    return ERROR_SUCCESS;
  }
  // A pointer not in Live, such as an already closed handle, is refused before it is dereferenced.
  if (!Live().count(key)) return ERROR_INVALID_HANDLE;
  // The handle is live but its key was removed, for example by DeleteKey or DeleteTree through
  // another handle.
  if (!store.KeyExists(key->id)) return ERROR_KEY_DELETED;
  id = key->id;
  return ERROR_SUCCESS;
}

// This is only valid after Resolve has succeeded, since it dereferences the handle. Every
// requested bit must be present: a need of KEY_SET_VALUE | KEY_CREATE_SUB_KEY fails if either bit
// is missing.
bool Allowed(HKEY key, REGSAM need) { return (Normalize(key->access) & need) == need; }

// The rights are normalized once here. The handle belongs to the caller until RegCloseKey erases
// it from Live and deletes it.
HKEY NewHandle(KeyId id, REGSAM access) {
  auto* h = new RegKey{-1, id, Normalize(access)};
  Live().insert(h);
  return h;
}

// A null name becomes the empty string, so a null name and an empty name address the same value or
// key.
std::u16string Wide(const char16_t* s) { return s ? std::u16string(s) : std::u16string(); }
std::u16string Wide(const char* s) { return s ? ToWide(s) : std::u16string(); }

// 8-bit form of registry text: units above 255 become '?', as the ANSI
// conversion does for characters it cannot map.
std::string Narrow(std::u16string_view s) {
  std::string out;
  for (char16_t c : s) out.push_back(c > 0xFF ? '?' : static_cast<char>(c));
  return out;
}

bool IsStringType(DWORD type) {
  return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ;
}

// The value bytes an A call sees: string data as one byte a UTF-16 unit.
std::string ToA(const regstore::Value& v) {
  if (!IsStringType(v.type)) return v.data;
  // Example: REG_SZ bytes 'A',0,'b',0,0,0 become 'A','b',0, so the size halves and the terminator
  // survives as one byte. A unit with a nonzero high byte, such as 0x3A,0x04, becomes '?'. A
  // trailing odd byte is read with a zero high byte.
  std::string out;
  for (std::size_t i = 0; i < v.data.size(); i += 2) {
    unsigned lo = static_cast<unsigned char>(v.data[i]);
    unsigned hi = i + 1 < v.data.size() ? static_cast<unsigned char>(v.data[i + 1]) : 0;
    out.push_back(hi ? '?' : static_cast<char>(lo));
  }
  return out;
}

// String types are widened into UTF-16 little-endian bytes, so the store holds string data in the
// same form whichever entry point wrote it. A null buffer gives empty data.
std::string FromA(DWORD type, const BYTE* data, DWORD size) {
  std::string bytes(reinterpret_cast<const char*>(data), data ? size : 0);
  if (!IsStringType(type)) return bytes;
  return regstore::WideBytes(ToWide(bytes));
}

// Hands `bytes` to a caller's (data, size) pair with the Windows rules.
LONG GiveData(const std::string& bytes, BYTE* data, DWORD* size) {
  auto need = static_cast<DWORD>(bytes.size());
  // With no size pointer, a data buffer is invalid, while both being null just succeeds.
  if (!size) return data ? ERROR_INVALID_PARAMETER : ERROR_SUCCESS;
  // Example: 10 bytes against *size 4 leaves *size at 10, copies nothing and returns
  // ERROR_MORE_DATA.
  if (data && *size < need) {
    *size = need;
    return ERROR_MORE_DATA;
  }
  // A null data pointer is a size query: *size gets the needed size and the call succeeds.
  if (data && need) std::memcpy(data, bytes.data(), need);
  *size = need;
  return ERROR_SUCCESS;
}

template <typename Char>
LONG GiveName(const std::basic_string<Char>& name, Char* out, DWORD* length) {
  // On input, *length counts characters including the terminator; on success it excludes it.
  // Example: "Run" needs *length of at least 4 and comes back with 3. With 3, the call returns
  // ERROR_MORE_DATA and leaves *length unchanged.
  if (!out || !length) return ERROR_INVALID_PARAMETER;
  if (name.size() + 1 > *length) return ERROR_MORE_DATA;
  std::copy(name.begin(), name.end(), out);
  out[name.size()] = 0;
  *length = static_cast<DWORD>(name.size());
  return ERROR_SUCCESS;
}

void GiveTime(std::int64_t t, FILETIME* out) {
  if (!out) return;
  // The high half is shifted from an unsigned copy, so it is taken bit for bit.
  out->dwLowDateTime = static_cast<DWORD>(t & 0xFFFFFFFF);
  out->dwHighDateTime = static_cast<DWORD>(static_cast<std::uint64_t>(t) >> 32);
}

LONG OpenKey(HKEY root, const std::u16string& subKey, REGSAM access, HKEY* result) {
  if (!result) return ERROR_INVALID_PARAMETER;
  return Call("RegOpenKeyEx", [&](Store& store) -> LONG {
    KeyId id;
    // Opening needs no right on the parent handle; the new handle gets the rights that were
    // requested.
    if (LONG rc = Resolve(store, root, id)) return rc;
    std::vector<std::u16string> parts;
    if (!regstore::SplitKeyPath(subKey, parts)) return ERROR_BAD_PATHNAME;
    // An empty subKey yields no parts, so FindPath returns the parent itself and a second handle
    // to the same key is made.
    auto found = regstore::FindPath(store, id, parts);
    if (!found) return ERROR_FILE_NOT_FOUND;
    *result = NewHandle(*found, access);
    return ERROR_SUCCESS;
  });
}

LONG CreateKey(HKEY root, const std::u16string& subKey, const std::u16string& keyClass,
               REGSAM access, HKEY* result, DWORD* disposition) {
  if (!result) return ERROR_INVALID_PARAMETER;
  return Call("RegCreateKeyEx", [&](Store& store) -> LONG {
    KeyId id;
    if (LONG rc = Resolve(store, root, id)) return rc;
    std::vector<std::u16string> parts;
    if (!regstore::SplitKeyPath(subKey, parts)) return ERROR_BAD_PATHNAME;
    // An existing key is opened without checking KEY_CREATE_SUB_KEY on the parent. Only an actual
    // creation needs that right, and parts is never empty past this point because an empty path
    // finds the parent itself.
    if (auto found = regstore::FindPath(store, id, parts)) {
      *result = NewHandle(*found, access);
      if (disposition) *disposition = REG_OPENED_EXISTING_KEY;
      return ERROR_SUCCESS;
    }
    if (!Allowed(root, KEY_CREATE_SUB_KEY)) return ERROR_ACCESS_DENIED;
    // The Write begins only after the access check. A StoreError inside the loop rolls back every
    // intermediate key the loop made.
    Store::Write write(store);
    KeyId at = id;
    // Missing intermediate keys are created with an empty class; only the last part receives
    // keyClass.
    for (std::size_t i = 0; i < parts.size(); ++i) {
      auto child = store.FindChild(at, parts[i]);
      at = child ? *child
                 : store.CreateChild(at, parts[i], i + 1 == parts.size() ? keyClass : u"");
    }
    write.Commit();
    *result = NewHandle(at, access);
    if (disposition) *disposition = REG_CREATED_NEW_KEY;
    return ERROR_SUCCESS;
  });
}

LONG QueryValue(HKEY key, const std::u16string& name, DWORD* type, BYTE* data, DWORD* size,
                bool eightBit) {
  return Call("RegQueryValueEx", [&](Store& store) -> LONG {
    KeyId id;
    if (LONG rc = Resolve(store, key, id)) return rc;
    if (!Allowed(key, KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;
    auto value = store.GetValue(id, name);
    if (!value) return ERROR_FILE_NOT_FOUND;
    if (type) *type = value->type;
    // The type is reported even when the buffer is too small. The A form gets ToA bytes, so for
    // string types its size is half the stored size.
    return GiveData(eightBit ? ToA(*value) : value->data, data, size);
  });
}

LONG SetValue(HKEY key, const std::u16string& name, DWORD type, const std::string& bytes) {
  return Call("RegSetValueEx", [&](Store& store) -> LONG {
    KeyId id;
    if (LONG rc = Resolve(store, key, id)) return rc;
    if (!Allowed(key, KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
    Store::Write write(store);
    store.SetValue(id, name, type, bytes);
    write.Commit();
    // The kill point is passed only after the commit, so a process stopped there already has the
    // value stored.
    fault::PassKillPoint("RegSetValueEx:" + win::ToUtf8(name));
    return ERROR_SUCCESS;
  });
}

LONG DeleteValue(HKEY key, const std::u16string& name) {
  return Call("RegDeleteValue", [&](Store& store) -> LONG {
    KeyId id;
    if (LONG rc = Resolve(store, key, id)) return rc;
    if (!Allowed(key, KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
    Store::Write write(store);
    // When nothing matched, returning here drops the Write, whose destructor rolls the empty
    // transaction back.
    if (!store.DeleteValue(id, name)) return ERROR_FILE_NOT_FOUND;
    write.Commit();
    return ERROR_SUCCESS;
  });
}

// Only the predefined top-level rows have no parent.
bool IsRootId(Store& store, KeyId id) { return !store.Parent(id).has_value(); }

LONG DeleteKey(HKEY key, const char16_t* subKey) {
  // A null subKey is refused rather than treated as empty, which would mean the key itself.
  if (!subKey) return ERROR_INVALID_PARAMETER;
  return Call("RegDeleteKey", [&](Store& store) -> LONG {
    KeyId id;
    if (LONG rc = Resolve(store, key, id)) return rc;
    std::vector<std::u16string> parts;
    if (!regstore::SplitKeyPath(subKey, parts)) return ERROR_BAD_PATHNAME;
    // An empty subKey targets the key behind the handle. Once that key is deleted, later calls
    // through the handle get ERROR_KEY_DELETED from Resolve.
    auto target = regstore::FindPath(store, id, parts);
    if (!target) return ERROR_FILE_NOT_FOUND;
    // Only leaf keys go here: a key with subkeys or a top-level key gets ERROR_ACCESS_DENIED, and
    // whole subtrees are left to RegDeleteTree.
    if (IsRootId(store, *target) || !store.Children(*target).empty()) return ERROR_ACCESS_DENIED;
    Store::Write write(store);
    store.DeleteTree(*target);
    write.Commit();
    return ERROR_SUCCESS;
  });
}

LONG DeleteTree(HKEY key, const char16_t* subKey) {
  return Call("RegDeleteTree", [&](Store& store) -> LONG {
    KeyId id;
    if (LONG rc = Resolve(store, key, id)) return rc;
    // The transaction starts before the checks, and each early return below rolls it back through
    // the Write destructor.
    Store::Write write(store);
    if (!subKey || !*subKey) {
      // The key stays; its values and subkeys go.
      if (!Allowed(key, KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
      // Children are listed once before any deletion, then each subtree is removed. Only this
      // clearing branch checks KEY_SET_VALUE.
      for (const auto& child : store.Children(id)) store.DeleteTree(child.id);
      store.DeleteValues(id);
    } else {
      std::vector<std::u16string> parts;
      if (!regstore::SplitKeyPath(subKey, parts)) return ERROR_BAD_PATHNAME;
      auto target = regstore::FindPath(store, id, parts);
      if (!target) return ERROR_FILE_NOT_FOUND;
      if (IsRootId(store, *target)) return ERROR_ACCESS_DENIED;
      store.DeleteTree(*target);
    }
    write.Commit();
    return ERROR_SUCCESS;
  });
}

template <typename Char>
LONG EnumKey(HKEY key, DWORD index, Char* name, DWORD* nameLength, Char* keyClass,
             DWORD* classLength, FILETIME* lastWrite) {
  return Call("RegEnumKeyEx", [&](Store& store) -> LONG {
    KeyId id;
    if (LONG rc = Resolve(store, key, id)) return rc;
    if (!Allowed(key, KEY_ENUMERATE_SUB_KEYS)) return ERROR_ACCESS_DENIED;
    auto children = store.Children(id);
    // Indexes follow the folded-name order of Children, so they stay consistent only while no
    // subkey is added or removed between calls.
    if (index >= children.size()) return ERROR_NO_MORE_ITEMS;
    const auto& child = children[index];
    LONG rc;
    // The A forms pass names through Narrow, so lengths are counted one byte per stored UTF-16
    // unit.
    if constexpr (sizeof(Char) == 1) {
      rc = GiveName(Narrow(child.name), name, nameLength);
      // The class is reported only when both its buffer and its length are given, and only if the
      // name fitted.
      if (rc == ERROR_SUCCESS && keyClass && classLength)
        rc = GiveName(Narrow(store.Class(child.id)), keyClass, classLength);
    } else {
      rc = GiveName(child.name, name, nameLength);
      if (rc == ERROR_SUCCESS && keyClass && classLength)
        rc = GiveName(store.Class(child.id), keyClass, classLength);
    }
    // The time is written even when a name did not fit, and the first failing code is returned.
    GiveTime(store.LastWrite(child.id), lastWrite);
    return rc;
  });
}

template <typename Char>
LONG EnumValue(HKEY key, DWORD index, Char* name, DWORD* nameLength, DWORD* type, BYTE* data,
               DWORD* dataSize) {
  return Call("RegEnumValue", [&](Store& store) -> LONG {
    KeyId id;
    if (LONG rc = Resolve(store, key, id)) return rc;
    if (!Allowed(key, KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;
    auto values = store.Values(id);
    if (index >= values.size()) return ERROR_NO_MORE_ITEMS;
    const auto& v = values[index];
    LONG rc;
    if constexpr (sizeof(Char) == 1)
      rc = GiveName(Narrow(v.name), name, nameLength);
    else
      rc = GiveName(v.name, name, nameLength);
    // A name that does not fit stops the call before the type or data are written.
    if (rc != ERROR_SUCCESS) return rc;
    if (type) *type = v.type;
    return GiveData(sizeof(Char) == 1 ? ToA(v) : v.data, data, dataSize);
  });
}

// The whole subtree below a key, read before anything is written, so a copy
// into its own subtree ends.
struct Tree {
  std::u16string name;
  std::u16string keyClass;
  std::vector<regstore::Value> values;
  std::vector<Tree> children;
};

Tree ReadTree(Store& store, KeyId id) {
  // Each level copies the name, class and all values, so memory grows with the whole subtree.
  Tree t{store.Name(id), store.Class(id), store.Values(id), {}};
  for (const auto& child : store.Children(id)) t.children.push_back(ReadTree(store, child.id));
  return t;
}

void WriteTree(Store& store, KeyId into, const Tree& tree) {
  // Values are written by folded name, so a destination value with the same name takes the
  // source's type and data.
  for (const auto& v : tree.values) store.SetValue(into, v.name, v.type, v.data);
  for (const auto& child : tree.children) {
    // A destination child with the same folded name is merged into rather than replaced, and its
    // class stays as it was.
    auto existing = store.FindChild(into, child.name);
    KeyId id = existing ? *existing : store.CreateChild(into, child.name, child.keyClass);
    WriteTree(store, id, child);
  }
}

}  // namespace

// Index 0..2 selects a predefined handle. Anything else gives nullptr, which Resolve rejects with
// ERROR_INVALID_HANDLE.
HKEY RootKey(int which) { return (which >= 0 && which < 3) ? &roots[which] : nullptr; }

LONG RegOpenKeyExW(HKEY root, const char16_t* subKey, DWORD, REGSAM access, HKEY* result) {
  return OpenKey(root, Wide(subKey), access, result);
}
LONG RegOpenKeyExA(HKEY root, const char* subKey, DWORD, REGSAM access, HKEY* result) {
  return OpenKey(root, Wide(subKey), access, result);
}

LONG RegCreateKeyExW(HKEY root, const char16_t* subKey, DWORD, const char16_t* keyClass, DWORD,
                     REGSAM access, const void*, HKEY* result, DWORD* disposition) {
  return CreateKey(root, Wide(subKey), Wide(keyClass), access, result, disposition);
}
LONG RegCreateKeyExA(HKEY root, const char* subKey, DWORD, const char* keyClass, DWORD,
                     REGSAM access, const void*, HKEY* result, DWORD* disposition) {
  return CreateKey(root, Wide(subKey), Wide(keyClass), access, result, disposition);
}

LONG RegCloseKey(HKEY key) {
  // Predefined handles are never freed, so closing one always succeeds.
  if (key >= roots && key < roots + 3) return ERROR_SUCCESS;
  // The lock guards Live, which the registry calls read under the same mutex.
  std::lock_guard<std::recursive_mutex> guard(Store::Mutex());
  // A second close of the same handle finds nothing to erase and fails instead of deleting twice.
  if (!key || !Live().erase(key)) return ERROR_INVALID_HANDLE;
  delete key;
  return ERROR_SUCCESS;
}

LONG RegQueryValueExW(HKEY key, const char16_t* valueName, DWORD*, DWORD* type, BYTE* data,
                      DWORD* size) {
  return QueryValue(key, Wide(valueName), type, data, size, false);
}
LONG RegQueryValueExA(HKEY key, const char* valueName, DWORD*, DWORD* type, BYTE* data,
                      DWORD* size) {
  return QueryValue(key, Wide(valueName), type, data, size, true);
}

// No buffer with a nonzero size is refused as the platform refuses it.
LONG RegSetValueExW(HKEY key, const char16_t* valueName, DWORD, DWORD type, const BYTE* data,
                    DWORD size) {
  if (!data && size) return ERROR_NOACCESS;
  return SetValue(key, Wide(valueName), type,
                  std::string(reinterpret_cast<const char*>(data), data ? size : 0));
}
LONG RegSetValueExA(HKEY key, const char* valueName, DWORD, DWORD type, const BYTE* data,
                    DWORD size) {
  if (!data && size) return ERROR_NOACCESS;
  // FromA widens string data, so an A caller's REG_SZ is stored in the same UTF-16 form as a W
  // caller's.
  return SetValue(key, Wide(valueName), type, FromA(type, data, size));
}

LONG RegDeleteValueW(HKEY key, const char16_t* valueName) {
  return DeleteValue(key, Wide(valueName));
}
LONG RegDeleteValueA(HKEY key, const char* valueName) { return DeleteValue(key, Wide(valueName)); }

LONG RegDeleteKeyW(HKEY key, const char16_t* subKey) { return DeleteKey(key, subKey); }
LONG RegDeleteKeyA(HKEY key, const char* subKey) {
  // This is checked before conversion because Wide(nullptr) gives an empty string, which DeleteKey
  // would take as the key itself.
  if (!subKey) return ERROR_INVALID_PARAMETER;
  std::u16string wide = Wide(subKey);
  return DeleteKey(key, wide.c_str());
}

LONG RegDeleteTreeW(HKEY key, const char16_t* subKey) { return DeleteTree(key, subKey); }
LONG RegDeleteTreeA(HKEY key, const char* subKey) {
  // A null subKey is passed through unchanged, so it keeps its meaning of clearing this key.
  if (!subKey) return DeleteTree(key, nullptr);
  // wide outlives the call, so the pointer from c_str stays valid while DeleteTree runs.
  std::u16string wide = Wide(subKey);
  return DeleteTree(key, wide.c_str());
}

LONG RegEnumKeyExW(HKEY key, DWORD index, char16_t* name, DWORD* nameLength, DWORD*,
                   char16_t* keyClass, DWORD* classLength, FILETIME* lastWrite) {
  return EnumKey(key, index, name, nameLength, keyClass, classLength, lastWrite);
}
LONG RegEnumKeyExA(HKEY key, DWORD index, char* name, DWORD* nameLength, DWORD*, char* keyClass,
                   DWORD* classLength, FILETIME* lastWrite) {
  return EnumKey(key, index, name, nameLength, keyClass, classLength, lastWrite);
}

LONG RegEnumValueW(HKEY key, DWORD index, char16_t* name, DWORD* nameLength, DWORD*, DWORD* type,
                   BYTE* data, DWORD* dataSize) {
  return EnumValue(key, index, name, nameLength, type, data, dataSize);
}
LONG RegEnumValueA(HKEY key, DWORD index, char* name, DWORD* nameLength, DWORD*, DWORD* type,
                   BYTE* data, DWORD* dataSize) {
  return EnumValue(key, index, name, nameLength, type, data, dataSize);
}

LONG RegQueryInfoKeyW(HKEY key, char16_t* keyClass, DWORD* classLength, DWORD*, DWORD* subKeys,
                      DWORD* maxSubKeyLength, DWORD* maxClassLength, DWORD* values,
                      DWORD* maxValueNameLength, DWORD* maxValueLength,
                      DWORD* securityDescriptor, FILETIME* lastWrite) {
  return Call("RegQueryInfoKey", [&](Store& store) -> LONG {
    KeyId id;
    if (LONG rc = Resolve(store, key, id)) return rc;
    if (!Allowed(key, KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;
    auto children = store.Children(id);
    auto vals = store.Values(id);
    // Name and class maxima are in UTF-16 units and data maxima in bytes, each without a
    // terminator.
    DWORD maxKey = 0, maxClass = 0, maxName = 0, maxData = 0;
    for (const auto& c : children) {
      maxKey = std::max<DWORD>(maxKey, static_cast<DWORD>(c.name.size()));
      maxClass = std::max<DWORD>(maxClass, static_cast<DWORD>(store.Class(c.id).size()));
    }
    for (const auto& v : vals) {
      maxName = std::max<DWORD>(maxName, static_cast<DWORD>(v.name.size()));
      maxData = std::max<DWORD>(maxData, static_cast<DWORD>(v.data.size()));
    }
    if (subKeys) *subKeys = static_cast<DWORD>(children.size());
    if (maxSubKeyLength) *maxSubKeyLength = maxKey;
    if (maxClassLength) *maxClassLength = maxClass;
    if (values) *values = static_cast<DWORD>(vals.size());
    if (maxValueNameLength) *maxValueNameLength = maxName;
    if (maxValueLength) *maxValueLength = maxData;
    // No security data is kept, so its size is always reported as zero.
    if (securityDescriptor) *securityDescriptor = 0;
    GiveTime(store.LastWrite(id), lastWrite);
    // With a class buffer, the result is GiveName's, so ERROR_MORE_DATA can come back after every
    // other output has been filled.
    if (keyClass && classLength) return GiveName(store.Class(id), keyClass, classLength);
    // Without a buffer, only the class length is reported.
    if (classLength) *classLength = static_cast<DWORD>(store.Class(id).size());
    return ERROR_SUCCESS;
  });
}

LONG RegCopyTreeW(HKEY source, const char16_t* subKey, HKEY destination) {
  return Call("RegCopyTree", [&](Store& store) -> LONG {
    KeyId from, to;
    if (LONG rc = Resolve(store, source, from)) return rc;
    if (LONG rc = Resolve(store, destination, to)) return rc;
    // Both handles are resolved first, so a bad handle is reported before a rights failure. The
    // source needs read and enumerate rights; the destination needs set and create rights.
    if (!Allowed(source, KEY_QUERY_VALUE | KEY_ENUMERATE_SUB_KEYS) ||
        !Allowed(destination, KEY_SET_VALUE | KEY_CREATE_SUB_KEY))
      return ERROR_ACCESS_DENIED;
    if (subKey && *subKey) {
      std::vector<std::u16string> parts;
      if (!regstore::SplitKeyPath(subKey, parts)) return ERROR_BAD_PATHNAME;
      auto found = regstore::FindPath(store, from, parts);
      if (!found) return ERROR_FILE_NOT_FOUND;
      from = *found;
    }
    // The full subtree is read before the transaction begins and before anything is written.
    // Copying a key into one of its own subkeys therefore copies only what existed at the start.
    Tree tree = ReadTree(store, from);
    Store::Write write(store);
    WriteTree(store, to, tree);
    write.Commit();
    return ERROR_SUCCESS;
  });
}

}  // namespace win
