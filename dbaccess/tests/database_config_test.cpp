// The configuration record against the registry values it mirrors.
#include <cstring>
#include <string>

#include "tabulor_fixture.h"
#include "win/registry.h"

namespace {

using namespace tabulor_test;

// Fixture with a fully set record, a record of 0xAB bytes that shows which fields a read left
// untouched, and a raw reader of stored values.
class DatabaseConfigTest : public MachineTest {
 protected:
  // The memset zeroes the text arrays, so the copied strings stay terminated.
  static DatabaseConfigInfo Filled() {
    DatabaseConfigInfo info;
    std::memset(&info, 0, sizeof info);
    info.DBFileSize = 52428800;
    info.DBPageSize = 4096;
    std::u16string path = u"D:\\Orvane\\database";
    std::u16string file = u"vorndat1.db";
    std::copy(path.begin(), path.end(), info.DBPath);
    std::copy(file.begin(), file.end(), info.DBFileName);
    info.DBSize88 = 1000000000;
    info.DBSize92 = 1040000000;
    info.DBSize95 = 1080000000;
    info.DBSize98 = 1100000000;
    return info;
  }
  static DatabaseConfigInfo Garbage() {
    DatabaseConfigInfo info;
    // Every byte is 0xAB, so any 32-bit field that a read leaves alone still holds 0xABABABAB.
    std::memset(&info, 0xAB, sizeof info);
    return info;
  }
  // A value as stored: its type and its bytes.
  std::pair<win::DWORD, std::string> Stored(const char16_t* name) {
    // Stored opens the key read-only and reads up to 1024 bytes. It returns type 0 and no bytes
    // when the value is absent, which is how the tests tell that nothing was written.
    win::HKEY key = nullptr;
    EXPECT_EQ(win::RegOpenKeyExW(HKEY_LOCAL_MACHINE, kDatabaseKeyPath, 0, win::KEY_READ, &key), 0);
    char data[1024];
    win::DWORD size = sizeof data, type = 0;
    win::LONG rc = win::RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<win::BYTE*>(data), &size);
    win::RegCloseKey(key);
    return rc == 0 ? std::make_pair(type, std::string(data, size)) : std::make_pair(0u, std::string());
  }
};

TEST_F(DatabaseConfigTest, RecordRoundTripsThroughTheRegistry) {
  DatabaseConfigInfo info = Filled();
  ASSERT_EQ(VXdb_SetDatabaseConfigInfo(info), 0);
  auto fileName = Stored(u"DBFileName");
  EXPECT_EQ(fileName.first, win::REG_SZ);
  EXPECT_EQ(fileName.second.size(), (11u + 1) * 2) << "characters and terminator, 2 bytes each";
  EXPECT_EQ(Stored(u"DBSize92").first, win::REG_DWORD);
  // 1040000000 is 0x3DFD2400, so its bytes from low to high are 00 24 FD 3D.
  EXPECT_EQ(Stored(u"DBSize92").second, std::string("\x00\x24\xfd\x3d", 4)) << "1040000000 little-endian";

  // The record starts as Garbage, so each field compared below was set by the read itself.
  DatabaseConfigInfo read = Garbage();
  ASSERT_EQ(VXdb_GetDatabaseConfigInfo(&read), 0);
  EXPECT_EQ(read.DBFileSize, info.DBFileSize);
  EXPECT_EQ(read.DBPageSize, info.DBPageSize);
  EXPECT_EQ(std::u16string(read.DBPath), u"D:\\Orvane\\database");
  EXPECT_EQ(std::u16string(read.DBFileName), u"vorndat1.db");
  EXPECT_EQ(read.DBSize88, info.DBSize88);
  EXPECT_EQ(read.DBSize92, info.DBSize92);
  EXPECT_EQ(read.DBSize95, info.DBSize95);
  EXPECT_EQ(read.DBSize98, info.DBSize98);
}

TEST_F(DatabaseConfigTest, LongestTextsAreReadWholeAndUnterminatedFieldsRefused) {
  DatabaseConfigInfo info = Filled();
  // 3 + 251 = 254 characters, and with the terminator the string fills all 255 units of DBPath.
  std::u16string path = u"D:\\" + std::u16string(251, u'p');  // 254 characters and the terminator
  std::fill(std::begin(info.DBPath), std::end(info.DBPath), u'\0');
  std::copy(path.begin(), path.end(), info.DBPath);
  std::fill(std::begin(info.DBFileName), std::end(info.DBFileName), u'\0');
  // DBFileName gets 63 'f' characters and keeps its last unit 0 from the fill above.
  std::fill(std::begin(info.DBFileName), std::end(info.DBFileName) - 1, u'f');
  ASSERT_EQ(VXdb_SetDatabaseConfigInfo(info), 0);
  // The 255 units of DBPath at 2 bytes each make 510 bytes.
  EXPECT_EQ(Stored(u"DBPath").second.size(), 510u) << "the whole field, terminator included";
  DatabaseConfigInfo read = Garbage();
  ASSERT_EQ(VXdb_GetDatabaseConfigInfo(&read), 0);
  EXPECT_EQ(std::u16string(read.DBPath), path);
  EXPECT_EQ(std::u16string(read.DBFileName), std::u16string(63, u'f'));

  // A field that fills its room without a terminator cannot be read back:
  // refused, and the record stored before stays readable.
  struct Case {
    const char* what;
    void (*fill)(DatabaseConfigInfo&);
  } cases[] = {
      {"DBPath", [](DatabaseConfigInfo& i) { std::fill(std::begin(i.DBPath), std::end(i.DBPath), u'x'); }},
      {"DBFileName",
       [](DatabaseConfigInfo& i) { std::fill(std::begin(i.DBFileName), std::end(i.DBFileName), u'x'); }},
  };
  for (const auto& c : cases) {
    DatabaseConfigInfo unterminated = info;
    c.fill(unterminated);
    // DBFileSize is changed as well, so any partial write would show up in the read-back.
    unterminated.DBFileSize = 1;
    EXPECT_EQ(VXdb_SetDatabaseConfigInfo(unterminated), VXDB_ERR_BAD_ARGUMENT) << c.what;
    read = Garbage();
    EXPECT_EQ(VXdb_GetDatabaseConfigInfo(&read), 0) << c.what;
    EXPECT_EQ(read.DBFileSize, info.DBFileSize) << c.what << ": nothing was written";
  }
}

// The key lacks DBSize92 while holding the values around it, including DBSize95 and DBPageSize.
TEST_F(DatabaseConfigTest, MissingThresholdStopsTheReadingThere) {
  machine_.ImportReg(
      "Windows Registry Editor Version 5.00\r\n\r\n"
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Orvane\\Database]\r\n"
      "\"DBFileSize\"=dword:03200000\r\n"
      "\"DBSize88\"=dword:3b9aca00\r\n"
      "\"DBSize95\"=dword:00000005\r\n"
      "\"DBPageSize\"=dword:00001000\r\n"
      "\"DBFileName\"=\"vorndat1.db\"\r\n"
      "\"DBPath\"=\"D:\\\\Orvane\\\\database\"\r\n");
  DatabaseConfigInfo read = Garbage();
  // Reading stops at DBSize92 and logs one event. Its detail is 2, the Windows code for a value
  // that is not found.
  EXPECT_EQ(VXdb_GetDatabaseConfigInfo(&read), VXDB_ERR_REGISTRY);
  // 0x03200000 is 52428800, and 0x3b9aca00 is 1000000000, both read before the gap.
  EXPECT_EQ(read.DBFileSize, 0x03200000u);
  EXPECT_EQ(read.DBSize88, 1000000000u);
  // DBSize95 and DBPageSize exist in the registry but come after DBSize92 in the reading order.
  EXPECT_EQ(read.DBSize95, 0xABABABABu) << "fields after the failure are untouched";
  EXPECT_EQ(read.DBPageSize, 0xABABABABu);
  auto events = Events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].id, 41450u);
  EXPECT_EQ(events[0].text, "RegQueryValueEx database 92% full");
  EXPECT_EQ(events[0].detail, 2);
}

TEST_F(DatabaseConfigTest, FailuresOfTheKeyAndTheWrites) {
  DatabaseConfigInfo read = Garbage();
  // The fixture starts with no key at all, so the read fails at opening it and logs RegOpenKeyEx.
  EXPECT_EQ(VXdb_GetDatabaseConfigInfo(&read), VXDB_ERR_REGISTRY);
  EXPECT_EQ(Events().back().text, "RegOpenKeyEx");

  // Creating the key fails once with code 5. The set call returns that code, prints it, and adds
  // no event, so the count stays at the one from the read.
  win::fault::SetFault("RegCreateKeyEx", 5, 1);
  testing::internal::CaptureStderr();
  EXPECT_EQ(VXdb_SetDatabaseConfigInfo(Filled()), 5) << "the Windows code, without an event";
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Unable to open to key SOFTWARE\\Orvane\\Database, er=5\n");
  EXPECT_EQ(Events().size(), 1u);

  win::fault::SetFault("RegSetValueEx", 5, 1);
  // Setting a value fails once. The event names the database size, and DBPageSize is found absent
  // afterwards.
  EXPECT_EQ(VXdb_SetDatabaseConfigInfo(Filled()), VXDB_ERR_REGISTRY);
  EXPECT_EQ(Events().back().text, "RegSetValueEx database size");
  EXPECT_EQ(Stored(u"DBPageSize").first, 0u) << "the first failure ends the writing";
}

}  // namespace
