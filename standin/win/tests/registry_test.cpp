/*
 * Tests of the registry calls on a fresh machine: case-insensitive names, missing keys and values,
 * buffer-size answers, 8-bit conversion, exact bytes, handle access rights, sorted enumeration and
 * key info, key and tree deletion, create dispositions, tree copy, the classes root, and two
 * processes writing at once. Create, SetSz, GetSz and SubkeyNames wrap the raw calls so each test
 * reads as a sequence of calls and checks.
 */
#include "win/registry.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "test_machine.h"
#include "win/text.h"

using namespace win;

namespace {

// Creates the key or opens it if present under HKEY_LOCAL_MACHINE; after a failed check the
// returned handle stays null.
HKEY Create(const char16_t* path, REGSAM access = KEY_ALL_ACCESS) {
  HKEY key = nullptr;
  EXPECT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, path, 0, nullptr, 0, access, nullptr, &key, nullptr),
            0);
  return key;
}

// The size counts the terminator, (n+1)*2 bytes, so "v" takes 4.
LONG SetSz(HKEY key, const char16_t* name, std::u16string_view text) {
  std::u16string data(text);
  return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                        static_cast<DWORD>((data.size() + 1) * 2));
}

// Two bytes are held back from size and buf starts zeroed, so a value stored without a terminator
// still reads as a terminated string. A failure comes back as "<error N>" text so that a wrong
// comparison shows the code.
std::u16string GetSz(HKEY key, const char16_t* name) {
  char16_t buf[256] = {};
  DWORD size = sizeof buf - 2, type = 0;
  LONG rc = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buf), &size);
  return rc == 0 ? std::u16string(buf) : u"<error " + W(std::to_string(rc)) + u">";
}

// Names are read by index until ERROR_NO_MORE_ITEMS; any other error fails the check and stops.
// len goes in as the buffer size and comes back as the name's length without terminator.
std::vector<std::u16string> SubkeyNames(HKEY key) {
  std::vector<std::u16string> names;
  for (DWORD i = 0;; ++i) {
    char16_t name[256];
    DWORD len = 256;
    LONG rc = RegEnumKeyExW(key, i, name, &len, nullptr, nullptr, nullptr, nullptr);
    if (rc == ERROR_NO_MORE_ITEMS) break;
    EXPECT_EQ(rc, 0);
    if (rc) break;
    names.emplace_back(name, len);
  }
  return names;
}

class Registry : public ::testing::Test {
 protected:
  svtest::TestMachine machine;
};

TEST_F(Registry, NamesAreCaseInsensitiveAndKeepTheirFirstSpelling) {
  HKEY key = Create(u"Software\\Orvane\\Setup");
  ASSERT_EQ(SetSz(key, u"Log Directory", u"D:\\Orvane\\Data"), 0);
  // A name differing only in case replaces the data of the same value and keeps its first
  // spelling.
  ASSERT_EQ(SetSz(key, u"LOG DIRECTORY", u"D:\\Other"), 0);  // same value, new data
  RegCloseKey(key);

  HKEY again = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\orvane\\SETUP", 0, KEY_READ, &again), 0);
  EXPECT_EQ(GetSz(again, u"log directory"), u"D:\\Other");
  char16_t name[64];
  DWORD len = 64;
  ASSERT_EQ(RegEnumValueW(again, 0, name, &len, nullptr, nullptr, nullptr, nullptr), 0);
  // Enumeration returns the spelling used when the value was first written.
  EXPECT_EQ(std::u16string(name, len), u"Log Directory");
  RegCloseKey(again);

  HKEY parent = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"software", 0, KEY_READ, &parent), 0);
  // The lookup under "software" finds the one subkey, spelled as it was first created.
  EXPECT_EQ(SubkeyNames(parent), std::vector<std::u16string>{u"Orvane"});
  RegCloseKey(parent);
}

TEST_F(Registry, MissingKeysAndValuesAnswerFileNotFound) {
  HKEY key = nullptr;
  EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Nowhere", 0, KEY_READ, &key),
            ERROR_FILE_NOT_FOUND);
  key = Create(u"Software\\Here");
  DWORD size = 4;
  BYTE buf[4];
  EXPECT_EQ(RegQueryValueExW(key, u"Missing", nullptr, nullptr, buf, &size), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegDeleteValueW(key, u"Missing"), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"Software\\Nowhere"), ERROR_FILE_NOT_FOUND);
  RegCloseKey(key);
}

TEST_F(Registry, SmallBufferAnswersMoreDataWithTheSizeNeeded) {
  HKEY key = Create(u"Software\\Orvane\\ZELK");
  ASSERT_EQ(SetSz(key, u"Version", u"03.03.06.02"), 0);  // 12 units = 24 bytes
  char16_t buf[16] = {};
  DWORD type = 0;

  // 22 bytes is two short, so the answer is ERROR_MORE_DATA and size is set to the 24 needed.
  DWORD size = 22;
  EXPECT_EQ(RegQueryValueExW(key, u"Version", nullptr, &type, reinterpret_cast<BYTE*>(buf), &size),
            ERROR_MORE_DATA);
  EXPECT_EQ(size, 24u);

  size = 0;  // a null data pointer asks only for the size
  EXPECT_EQ(RegQueryValueExW(key, u"Version", nullptr, &type, nullptr, &size), 0);
  EXPECT_EQ(size, 24u);
  EXPECT_EQ(type, REG_SZ);

  // Exactly 24 bytes fits the value and its terminator.
  size = 24;
  EXPECT_EQ(RegQueryValueExW(key, u"Version", nullptr, &type, reinterpret_cast<BYTE*>(buf), &size), 0);
  EXPECT_EQ(std::u16string(buf), u"03.03.06.02");
  RegCloseKey(key);
}

TEST_F(Registry, EightBitCallsConvertStringsAndCountBytes) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\Orvane\\Setup", 0, nullptr, 0,
                            KEY_ALL_ACCESS, nullptr, &key, nullptr),
            0);
  const char log[] = "C:\\Sonavault\\Caf\xE9.log";  // Latin-1 é
  ASSERT_EQ(RegSetValueExA(key, "Log", 0, REG_SZ, reinterpret_cast<const BYTE*>(log), sizeof log), 0);
  DWORD binary = 0x01020304;
  ASSERT_EQ(RegSetValueExA(key, "Bin", 0, REG_DWORD, reinterpret_cast<BYTE*>(&binary), 4), 0);

  // The wide view holds UTF-16 of the same text, terminator included.
  char16_t wide[64] = {};
  DWORD size = sizeof wide;
  ASSERT_EQ(RegQueryValueExW(key, u"Log", nullptr, nullptr, reinterpret_cast<BYTE*>(wide), &size), 0);
  // Each 8-bit byte, the terminator included, becomes one UTF-16 unit, so the wide size is twice
  // the 8-bit size.
  EXPECT_EQ(size, sizeof log * 2);
  EXPECT_EQ(std::u16string(wide), u"C:\\Sonavault\\Caf\u00e9.log");

  // The 8-bit view counts bytes; too small answers the need.
  char narrow[64] = {};
  // 5 bytes is too small; size comes back as the whole 8-bit length, terminator included, and is
  // reused as-is for the next call.
  size = 5;
  EXPECT_EQ(RegQueryValueExA(key, "LOG", nullptr, nullptr, reinterpret_cast<BYTE*>(narrow), &size),
            ERROR_MORE_DATA);
  EXPECT_EQ(size, sizeof log);
  // The value name in other case still finds it, and size now holds exactly the need.
  ASSERT_EQ(RegQueryValueExA(key, "log", nullptr, nullptr, reinterpret_cast<BYTE*>(narrow), &size), 0);
  EXPECT_STREQ(narrow, log);

  // Non-string data passes unchanged.
  DWORD back = 0;
  size = 4;
  ASSERT_EQ(RegQueryValueExA(key, "Bin", nullptr, nullptr, reinterpret_cast<BYTE*>(&back), &size), 0);
  EXPECT_EQ(back, binary);
  RegCloseKey(key);
}

TEST_F(Registry, ValuesKeepTypeAndExactBytes) {
  HKEY key = Create(u"Software\\Bytes");
  const BYTE odd[] = {0x00, 0xff, 0x10};  // a REG_SZ without terminator, odd length
  ASSERT_EQ(RegSetValueExW(key, u"Odd", 0, REG_SZ, odd, 3), 0);
  // A null buffer with size zero is accepted and stores an empty binary value.
  ASSERT_EQ(RegSetValueExW(key, u"Empty", 0, REG_BINARY, nullptr, 0), 0);
  // No buffer for a nonzero size is refused, and nothing is stored.
  EXPECT_EQ(RegSetValueExW(key, u"Null", 0, REG_SZ, nullptr, 4), LONG(ERROR_NOACCESS));
  EXPECT_EQ(RegSetValueExA(key, "Null", 0, REG_SZ, nullptr, 4), LONG(ERROR_NOACCESS));
  // With null data and size, the query only tests whether the value exists.
  EXPECT_EQ(RegQueryValueExW(key, u"Null", nullptr, nullptr, nullptr, nullptr),
            LONG(ERROR_FILE_NOT_FOUND));
  BYTE buf[8] = {};
  DWORD size = 8, type = 0;
  ASSERT_EQ(RegQueryValueExW(key, u"Odd", nullptr, &type, buf, &size), 0);
  EXPECT_EQ(type, REG_SZ);
  // The length stays 3: nothing is added or rounded for an odd REG_SZ.
  ASSERT_EQ(size, 3u);
  EXPECT_EQ(std::memcmp(buf, odd, 3), 0);
  size = 8;
  ASSERT_EQ(RegQueryValueExW(key, u"Empty", nullptr, &type, buf, &size), 0);
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(type, REG_BINARY);
  RegCloseKey(key);
}

TEST_F(Registry, AccessRightsOfTheHandleAreHonoured) {
  RegCloseKey(Create(u"Software\\Rights"));
  HKEY reader = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Rights", 0, KEY_READ, &reader), 0);
  // A KEY_READ handle lacks the set and create rights, so writes, deletes and subkey creation are
  // refused.
  EXPECT_EQ(SetSz(reader, u"X", u"1"), ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegDeleteValueW(reader, u"X"), ERROR_ACCESS_DENIED);
  HKEY child = nullptr;
  EXPECT_EQ(RegCreateKeyExW(reader, u"Child", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &child, nullptr),
            ERROR_ACCESS_DENIED);
  RegCloseKey(reader);

  HKEY writer = nullptr;
  // KEY_SET_VALUE allows writing but neither querying nor enumerating.
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Rights", 0, KEY_SET_VALUE, &writer), 0);
  EXPECT_EQ(SetSz(writer, u"X", u"1"), 0);
  DWORD size = 0;
  EXPECT_EQ(RegQueryValueExW(writer, u"X", nullptr, nullptr, nullptr, &size), ERROR_ACCESS_DENIED);
  char16_t name[8];
  DWORD len = 8;
  EXPECT_EQ(RegEnumKeyExW(writer, 0, name, &len, nullptr, nullptr, nullptr, nullptr),
            ERROR_ACCESS_DENIED);
  RegCloseKey(writer);
}

TEST_F(Registry, EnumerationIsSortedWithoutRegardToCase) {
  HKEY key = Create(u"Software\\Order");
  for (const char16_t* n : {u"beta", u"Alpha", u"gamma", u"BETA2", u"_under"}) {
    HKEY sub = nullptr;
    ASSERT_EQ(RegCreateKeyExW(key, n, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &sub, nullptr), 0);
    RegCloseKey(sub);
    // Each name serves both as a subkey and as a value of the same key, so both enumerations can
    // be checked against one order.
    ASSERT_EQ(SetSz(key, n, u"v"), 0);
  }
  // Windows compares upper-cased names: '_' (0x5F) sorts after the letters.
  std::vector<std::u16string> expected{u"Alpha", u"beta", u"BETA2", u"gamma", u"_under"};
  EXPECT_EQ(SubkeyNames(key), expected);

  std::vector<std::u16string> values;
  for (DWORD i = 0;; ++i) {
    char16_t name[32];
    DWORD len = 32;
    if (RegEnumValueW(key, i, name, &len, nullptr, nullptr, nullptr, nullptr) != 0) break;
    values.emplace_back(name, len);
  }
  EXPECT_EQ(values, expected);

  char16_t small[5];
  DWORD len = 5;  // "Alpha" needs 6 with its terminator
  EXPECT_EQ(RegEnumKeyExW(key, 0, small, &len, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);
  len = 32;
  char16_t name[32];
  // Index 5 is past the last of the five subkeys.
  EXPECT_EQ(RegEnumKeyExW(key, 5, name, &len, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);

  // maxSub and maxName count characters without terminator; maxData counts bytes.
  DWORD subKeys = 0, maxSub = 0, vals = 0, maxName = 0, maxData = 0;
  ASSERT_EQ(RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subKeys, &maxSub, nullptr, &vals,
                             &maxName, &maxData, nullptr, nullptr),
            0);
  EXPECT_EQ(subKeys, 5u);
  EXPECT_EQ(maxSub, 6u);  // "_under"
  EXPECT_EQ(vals, 5u);
  EXPECT_EQ(maxName, 6u);
  EXPECT_EQ(maxData, 4u);  // u"v" and its terminator
  RegCloseKey(key);
}

TEST_F(Registry, DeleteKeyRefusesSubkeysAndDeleteTreeRemovesThem) {
  HKEY deep = Create(u"Software\\Tree\\A\\B");
  ASSERT_EQ(SetSz(deep, u"v", u"1"), 0);
  // Subkey B makes the plain delete refuse with access denied.
  EXPECT_EQ(RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"Software\\Tree\\A"), ERROR_ACCESS_DENIED);
  ASSERT_EQ(RegDeleteTreeW(HKEY_LOCAL_MACHINE, u"Software\\Tree\\A"), 0);

  // A handle to a deleted key fails from then on.
  EXPECT_EQ(SetSz(deep, u"v", u"2"), ERROR_KEY_DELETED);
  DWORD size = 0;
  EXPECT_EQ(RegQueryValueExW(deep, u"v", nullptr, nullptr, nullptr, &size), ERROR_KEY_DELETED);
  RegCloseKey(deep);

  HKEY tree = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Tree", 0, KEY_READ, &tree), 0);
  EXPECT_TRUE(SubkeyNames(tree).empty());
  RegCloseKey(tree);
  // Once A is gone the key is empty, and the plain delete works with a name in other case.
  EXPECT_EQ(RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"software\\TREE"), 0);
  EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Tree", 0, KEY_READ, &tree),
            ERROR_FILE_NOT_FOUND);
}

TEST_F(Registry, CreateReportsDispositionAndClosedHandlesAreRefused) {
  HKEY key = nullptr;
  DWORD disposition = 0;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software\\New", 0, nullptr, 0, KEY_ALL_ACCESS,
                            nullptr, &key, &disposition),
            0);
  EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
  EXPECT_EQ(RegCloseKey(key), 0);
  // A second close of the same handle is refused as invalid.
  EXPECT_EQ(RegCloseKey(key), ERROR_INVALID_HANDLE);
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\new", 0, nullptr, 0, KEY_ALL_ACCESS,
                            nullptr, &key, &disposition),
            0);
  EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
  RegCloseKey(key);
  EXPECT_EQ(RegCloseKey(HKEY_LOCAL_MACHINE), 0);  // closing a root changes nothing
  EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\New", 0, KEY_READ, &key), 0);
  RegCloseKey(key);
}

TEST_F(Registry, CopyTreeCopiesValuesAndSubkeys) {
  HKEY src = Create(u"Software\\From\\Sub");
  ASSERT_EQ(SetSz(src, u"Name", u"value"), 0);
  RegCloseKey(src);
  HKEY from = Create(u"Software\\From");
  // The target lies inside the source's Sub. The copy of Sub still lands under Into, and the call
  // returns 0.
  HKEY to = Create(u"Software\\From\\Sub\\Into");  // into its own subtree
  ASSERT_EQ(RegCopyTreeW(from, nullptr, to), 0);
  HKEY copied = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\From\\Sub\\Into\\Sub", 0, KEY_READ, &copied), 0);
  EXPECT_EQ(GetSz(copied, u"Name"), u"value");
  RegCloseKey(copied);
  RegCloseKey(from);
  RegCloseKey(to);
}

TEST_F(Registry, ClassesRootIsTheMachineClassesKey) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, u"http\\shell\\open\\command", 0, nullptr, 0,
                            KEY_ALL_ACCESS, nullptr, &key, nullptr),
            0);
  // An empty name sets the default value, which GetSz reads back with a null name.
  ASSERT_EQ(SetSz(key, u"", u"browser.exe %1"), 0);
  RegCloseKey(key);
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Classes\\http\\shell\\open\\command", 0,
                          KEY_READ, &key),
            0);
  EXPECT_EQ(GetSz(key, nullptr), u"browser.exe %1");
  RegCloseKey(key);
}

// Two processes writing at once: every write of both lands.
TEST_F(Registry, TwoProcessesWriteAtOnce) {
  // The parent is created first, so each child only creates its own subkey.
  RegCloseKey(Create(u"Software\\Shared"));
  constexpr int kWrites = 150;
  pid_t children[2];
  for (int c = 0; c < 2; ++c) {
    // Each child writes 150 values to its own subkey, counts failed calls, and exits with 1 if any
    // failed.
    children[c] = ::fork();
    ASSERT_GE(children[c], 0);
    if (children[c] == 0) {
      int failures = 0;
      for (int i = 0; i < kWrites; ++i) {
        HKEY key = nullptr;
        std::u16string sub = u"Software\\Shared\\P" + W(std::to_string(c));
        if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, sub.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                            &key, nullptr) != 0) {
          ++failures;
          continue;
        }
        std::u16string name = u"v";
        name += W(std::to_string(i));
        if (SetSz(key, name.c_str(), name) != 0) ++failures;
        RegCloseKey(key);
      }
      ::_exit(failures == 0 ? 0 : 1);
    }
  }
  // A child that did not exit with 0 had a failed write.
  for (pid_t child : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  for (const char16_t* sub : {u"Software\\Shared\\P0", u"Software\\Shared\\P1"}) {
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, sub, 0, KEY_READ, &key), 0);
    DWORD values = 0;
    ASSERT_EQ(RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values,
                               nullptr, nullptr, nullptr, nullptr),
              0);
    // All 150 values landed in each subkey, including the last, v149.
    EXPECT_EQ(values, static_cast<DWORD>(kWrites));
    EXPECT_EQ(GetSz(key, u"v149"), u"v149");
    RegCloseKey(key);
  }
}

}  // namespace
