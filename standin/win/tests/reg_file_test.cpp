/*
 * Tests of registry text files: importing every value type, exporting a subtree and importing it
 * back byte for byte, refusing a malformed file with its line number and importing none of it, and
 * deleting keys and values from UTF-16 input. Read opens a key under HKEY_LOCAL_MACHINE and
 * returns the open or query result, the type and the raw bytes. Utf16 builds little-endian UTF-16
 * bytes to compare string values against.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "test_machine.h"
#include "win/registry.h"
#include "win/text.h"

using namespace win;

namespace {

class RegFile : public ::testing::Test {
 protected:
  svtest::TestMachine machine;
};

// rc holds the open result, or the query result once the open has succeeded. type and bytes stay
// empty unless both calls succeed.
struct Raw {
  LONG rc;
  DWORD type;
  std::string bytes;
};

Raw Read(const char16_t* path, const char16_t* name) {
  HKEY key = nullptr;
  // When the open fails, r returns at once with that code and type 0.
  Raw r{RegOpenKeyExW(HKEY_LOCAL_MACHINE, path, 0, KEY_READ, &key), 0, {}};
  if (r.rc) return r;
  // 512 bytes is enough for every value in these tests, the 200-byte Big value included.
  BYTE buf[512];
  DWORD size = sizeof buf;
  r.rc = RegQueryValueExW(key, name, nullptr, &r.type, buf, &size);
  if (r.rc == 0) r.bytes.assign(reinterpret_cast<char*>(buf), size);
  RegCloseKey(key);
  return r;
}

// Each unit is written low byte first. terminate adds the two zero bytes of a NUL unit, which
// REG_SZ values imported from text carry.
std::string Utf16(std::u16string_view s, bool terminate = true) {
  std::string out;
  for (char16_t c : s) {
    out.push_back(static_cast<char>(c & 0xFF));
    out.push_back(static_cast<char>(c >> 8));
  }
  if (terminate) out.append(2, '\0');
  return out;
}

// This covers each hex type form: hex(2) expandable text, hex(7) multi-string continued across a
// line ending in a backslash, hex(b) a quad word, hex(1) text without a terminator, hex(4) with
// only two bytes, and an empty hex(0).
constexpr const char* kAllTypes =
    "Windows Registry Editor Version 5.00\r\n"
    "\r\n"
    "; every kind of value\r\n"
    "[HKEY_LOCAL_MACHINE\\Software\\Orvane\\Types]\r\n"
    "@=\"default\"\r\n"
    "\"Path\"=\"D:\\\\Orvane\\\\\\\"q\\\"\"\r\n"
    "\"Unicode\"=\"caf\xC3\xA9 \xE2\x82\xAC\"\r\n"
    "\"Count\"=dword:0000001f\r\n"
    "\"Blob\"=hex:00,01,fe,ff\r\n"
    "\"Expand\"=hex(2):25,00,54,00,4d,00,50,00,25,00,00,00\r\n"
    "\"Multi\"=hex(7):61,00,00,00,62,00,00,00,\\\r\n"
    "  00,00\r\n"
    "\"Quad\"=hex(b):01,00,00,00,00,00,00,80\r\n"
    "\"NoTerm\"=hex(1):41,00\r\n"
    "\"Odd\"=hex(4):01,02\r\n"
    "\"None\"=hex(0):\r\n";

TEST_F(RegFile, ImportsEveryKindOfValue) {
  machine.ImportReg(kAllTypes);
  const char16_t* key = u"Software\\Orvane\\Types";
  // A null name reads the key's default value, written "@" in the file.
  EXPECT_EQ(Read(key, nullptr).bytes, Utf16(u"default"));
  // In the file, each doubled backslash becomes one and each backslash-quote becomes a quote.
  EXPECT_EQ(Read(key, u"Path").bytes, Utf16(u"D:\\Orvane\\\"q\""));
  // UTF-8 text in the file is stored as UTF-16.
  EXPECT_EQ(Read(key, u"Unicode").bytes, Utf16(u"caf\u00e9 \u20ac"));
  Raw count = Read(key, u"Count");
  EXPECT_EQ(count.type, REG_DWORD);
  // dword:0000001f is stored little-endian as 1f 00 00 00.
  EXPECT_EQ(count.bytes, std::string("\x1f\0\0\0", 4));
  EXPECT_EQ(Read(key, u"Blob").bytes, std::string("\x00\x01\xfe\xff", 4));
  EXPECT_EQ(Read(key, u"Expand").type, REG_EXPAND_SZ);
  EXPECT_EQ(Read(key, u"Expand").bytes, Utf16(u"%TMP%"));
  EXPECT_EQ(Read(key, u"Multi").type, REG_MULTI_SZ);
  // Stored as "a", NUL, "b", NUL, NUL; Utf16's added terminator supplies the final NUL unit.
  EXPECT_EQ(Read(key, u"Multi").bytes, Utf16(std::u16string(u"a\0b\0", 4)));
  EXPECT_EQ(Read(key, u"Quad").type, REG_QWORD);
  // hex(1) keeps exactly its two bytes, with no terminator added.
  EXPECT_EQ(Read(key, u"NoTerm").bytes, std::string("A\0", 2));
  EXPECT_EQ(Read(key, u"Odd").type, REG_DWORD);
  // Two bytes under the DWORD type are kept at that length, not padded to four.
  EXPECT_EQ(Read(key, u"Odd").bytes.size(), 2u);
  EXPECT_EQ(Read(key, u"None").type, REG_NONE);
}

TEST_F(RegFile, ExportThenImportGivesBackTheSameBytes) {
  machine.ImportReg(kAllTypes);
  // A long binary value forces continuation lines in the export.
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Orvane\\Types", 0, KEY_ALL_ACCESS, &key), 0);
  std::string big;
  for (int i = 0; i < 200; ++i) big.push_back(static_cast<char>(i));
  ASSERT_EQ(RegSetValueExW(key, u"Big", 0, REG_BINARY, reinterpret_cast<const BYTE*>(big.data()), 200), 0);
  // sizeof counts the terminator, so the value is stored with it.
  const char16_t lines[] = u"x\r\ny";  // a line break cannot stand in "text"
  ASSERT_EQ(RegSetValueExW(key, u"Lines", 0, REG_SZ, reinterpret_cast<const BYTE*>(lines), sizeof lines), 0);
  RegCloseKey(key);

  std::string text;
  // The export path is spelled in other case, while the exported header keeps the stored spelling.
  ASSERT_EQ(RegExportText(u"HKEY_LOCAL_MACHINE\\SOFTWARE\\orvane", &text), 0);
  EXPECT_NE(text.find("[HKEY_LOCAL_MACHINE\\Software\\Orvane\\Types]"), std::string::npos) << text;
  EXPECT_NE(text.find("\"Count\"=dword:0000001f"), std::string::npos) << text;

  // Every value is snapshotted before deletion; the empty name stands for the default value.
  std::vector<std::pair<const char16_t*, Raw>> before;
  for (const char16_t* n : {u"", u"Path", u"Unicode", u"Count", u"Blob", u"Expand", u"Multi", u"Quad",
                            u"NoTerm", u"Odd", u"None", u"Big", u"Lines"})
    before.emplace_back(n, Read(u"Software\\Orvane\\Types", n));

  // The whole tree is removed so that the import has to rebuild everything from the text alone.
  ASSERT_EQ(RegDeleteTreeW(HKEY_LOCAL_MACHINE, u"Software\\Orvane"), 0);
  machine.ImportReg(text);
  for (const auto& [name, raw] : before) {
    Raw now = Read(u"Software\\Orvane\\Types", name);
    EXPECT_EQ(now.rc, 0) << ToUtf8(name);
    EXPECT_EQ(now.type, raw.type) << ToUtf8(name);
    EXPECT_EQ(now.bytes, raw.bytes) << ToUtf8(name);
  }
}

TEST_F(RegFile, MalformedFileIsRefusedWithItsLineAndNothingImported) {
  struct Case {
    const char* body;  // after the header line
    int line;
  };
  const Case cases[] = {
      {"[HKEY_LOCAL_MACHINE\\Software\\A]\n\"x\"=dword:zz\n", 3},
      {"[HKEY_LOCAL_MACHINE\\Software\\A]\n\"x\"=\"open\n", 3},
      {"[HKEY_LOCAL_MACHINE\\Software\\A]\n\"x\"=hex:0g\n", 3},
      {"[HKEY_LOCAL_MACHINE\\Software\\A]\n\"x\"=hex:01,\\\n  02,,03\n", 4},
      {"[HKEY_NOWHERE\\Software\\A]\n", 2},
      {"\"x\"=\"before any key\"\n", 2},
      {"[HKEY_LOCAL_MACHINE\\Software\\A]\n\"x\"=\"a\\nb\"\n", 3},
      {"[HKEY_LOCAL_MACHINE\\Software\\A]\n\"x\"\n", 3},
      {"[HKEY_LOCAL_MACHINE\\Software\\A\n", 2},
      // Doubled backslashes would name the root key and write onto it.
      {"[HKEY_LOCAL_MACHINE\\Software\\A]\n\"x\"=\"1\"\n[HKEY_LOCAL_MACHINE\\\\Software\\\\A]\n"
       "\"y\"=\"2\"\n",
       4},
  };
  for (const auto& c : cases) {
    RegImportError error;
    std::string text = std::string("Windows Registry Editor Version 5.00\n") + c.body;
    EXPECT_FALSE(RegImportText(text, &error)) << c.body;
    EXPECT_EQ(error.line, c.line) << c.body << error.message;
    EXPECT_FALSE(error.message.empty());
    // After every refusal, neither Software\A nor a root value "y" exists, so even lines before
    // the error were not imported.
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\A", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND)
        << c.body;
    EXPECT_EQ(RegQueryValueExW(HKEY_LOCAL_MACHINE, u"y", nullptr, nullptr, nullptr, nullptr),
              LONG(ERROR_FILE_NOT_FOUND))
        << c.body;
  }
  RegImportError error;
  EXPECT_FALSE(RegImportText("REGEDIT5\n[HKEY_LOCAL_MACHINE\\Software\\A]\n", &error));
  EXPECT_EQ(error.line, 1);
}

TEST_F(RegFile, DeletionsAndUtf16InputWithByteOrderMark) {
  machine.ImportReg(
      "Windows Registry Editor Version 5.00\n"
      "[HKEY_LOCAL_MACHINE\\Software\\Gone\\Deep]\n\"v\"=\"1\"\n"
      "[HKEY_LOCAL_MACHINE\\Software\\Keep]\n\"a\"=\"1\"\n\"b\"=\"2\"\n");
  // "[-...]" removes Gone together with its subkey Deep, and "a"=- removes one value while b
  // stays.
  std::u16string text =
      u"Windows Registry Editor Version 5.00\r\n\r\n"
      u"[-HKEY_LOCAL_MACHINE\\Software\\Gone]\r\n\r\n"
      u"[HKEY_LOCAL_MACHINE\\Software\\Keep]\r\n\"a\"=-\r\n\"c\"=\"\u20ac\"\r\n";
  // The input is UTF-16 after the FF FE mark, with no terminator at the end.
  std::string bytes = "\xFF\xFE" + Utf16(text, false);
  machine.ImportReg(bytes);
  HKEY key = nullptr;
  EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Gone", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(Read(u"Software\\Keep", u"a").rc, ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(Read(u"Software\\Keep", u"b").bytes, Utf16(u"2"));
  EXPECT_EQ(Read(u"Software\\Keep", u"c").bytes, Utf16(u"\u20ac"));
}

}  // namespace
