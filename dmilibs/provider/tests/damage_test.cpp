// Bad input gets a clear status and loses nothing: a damaged DMI.dat is
// reported and never repaired or read past its buffers, and a refused MIF
// leaves DMI.dat byte for byte as it was.
#include <gtest/gtest.h>

#include <functional>

#include "dat_parser.h"
#include "dmi_fixture.h"

namespace {

using dattest::PutWord;
using dattest::Word;

constexpr std::uint32_t kS = 512;

class DmiDamageTest : public dmitest::DmiTest {
 protected:
  // Two components: slot 0 (id 1) and slot 1 (id 2); current table copy 2.
  void SetUp() override {
    DmiTest::SetUp();
    InstallFixture("component.mif");
    InstallFixture("patch.mif");
    good_ = DatBytes();
    ASSERT_EQ(Word(good_, 16), 2u);
  }

  // Byte offsets in the good file.
  static std::size_t Entry(std::uint32_t copy, std::uint32_t slot) {
    return dattest::TableOffset(copy, kS) + 32 * slot;
  }
  static std::size_t Slot(std::uint32_t slot) { return dattest::SlotOffset(slot, kS); }
  // Offset of the first group id in slot 0's stream.
  std::size_t FirstGroup() const {
    std::size_t p = Slot(0) + 12;
    for (int text = 0; text < 4; ++text) p = good_.find('\0', p) + 1;
    return p + 4;
  }

  // Makes every sum agree again after an edit of slot 0 or of its entry, so
  // that only the edit itself is wrong.
  static void Reseal(std::string& b) {
    std::size_t e = Entry(2, 0);
    PutWord(b, e + 28,
            dattest::Sum(b, Word(b, e + 4), std::min<std::size_t>(Word(b, e + 8), 10240)));
    PutWord(b, 28, dattest::Sum(b, dattest::TableOffset(2, kS), 16384));
    dattest::ResealHeader(b);
  }

  std::string good_;
};

struct Damage {
  const char* name;
  std::function<void(std::string&)> edit;
  bool reseal;
  DmiErrorStatus_t status;
  std::string message;  // the one log line, empty for none
};

TEST_F(DmiDamageTest, DamagedFilesAreReportedAndLeftAlone) {
  std::size_t group = FirstGroup();
  const Damage cases[] = {
      {"header byte", [](std::string& b) { b[8] ^= 1; }, false, 268,
       "Checksum error on DMI database header"},
      {"header cut short", [](std::string& b) { b.resize(40); }, false, 268,
       "Checksum error on DMI database header"},
      {"header names a fourth table copy", [](std::string& b) { PutWord(b, 16, 5); }, true, 268,
       "Checksum error on DMI database header"},
      {"header of another file", [](std::string& b) { PutWord(b, 0, 0x46494D44); }, true, 268,
       "Checksum error on DMI database header"},
      {"current table copy", [](std::string& b) { b[Entry(2, 0) + 8] ^= 4; }, false, 268,
       "Checksum error on current DMI database component table [2]"},
      {"file ends inside the tables", [](std::string& b) { b.resize(Entry(2, 0) + 100); }, false,
       268, "Checksum error on current DMI database component table [2]"},
      {"older table copy", [](std::string& b) { b[Entry(0, 0) + 8] ^= 4; }, false, 0, ""},
      {"stream byte", [](std::string& b) { b[Slot(0) + 20] ^= 1; }, false, 268,
       "Checksum error on DMI database component ID 1 at 0000C200"},
      {"entry longer than a slot", [](std::string& b) { PutWord(b, Entry(2, 0) + 8, 20000); }, true,
       268, "Checksum error on DMI database component ID 1 at 0000C200"},
      {"entry pointing at another slot",
       [](std::string& b) { PutWord(b, Entry(2, 0) + 4, static_cast<std::uint32_t>(Slot(1))); },
       true, 268, "Checksum error on DMI database component ID 1 at 0000EA00"},
      {"stream with an unknown group", [group](std::string& b) { PutWord(b, group, 3); }, true, 268,
       "Error 260 occurred unstreaming DMI component ID 1 at 0000C200"},
      {"stream cut short",
       [](std::string& b) { PutWord(b, Entry(2, 0) + 8, Word(b, Entry(2, 0) + 8) - 5); }, true, 268,
       "Error 268 occurred unstreaming DMI component ID 1 at 0000C200"},
      {"absurd group count", [group](std::string& b) { PutWord(b, group - 4, 0xFFFFFFFF); }, true,
       268, "Error 268 occurred unstreaming DMI component ID 1 at 0000C200"},
      {"row with a value missing", [group](std::string& b) { PutWord(b, group + 12, 4); }, true,
       268, "Error 268 occurred unstreaming DMI component ID 1 at 0000C200"},
      {"stream of another component", [](std::string& b) { PutWord(b, Slot(0), 7); }, true, 268,
       "Error 268 occurred unstreaming DMI component ID 1 at 0000C200"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string damaged = good_;
    c.edit(damaged);
    if (c.reseal) Reseal(damaged);
    WriteDat(damaged);
    NewLogLines();
    EXPECT_EQ(Reopen(), c.status);
    std::vector<std::string> want;
    if (!c.message.empty()) want.push_back(c.message);
    EXPECT_EQ(NewLogLines(), want);
    if (c.status != 0) {
      // Still closed: the next call reopens and fails the same way.
      DmiComponentList_t* list = nullptr;
      EXPECT_EQ(DmiListComponents(handle_, DMI_FIRST, 0, 0, 0, 0, &list), c.status);
      EXPECT_EQ(list, nullptr);
    } else {
      EXPECT_EQ(ListIds(), (std::vector<DmiId_t>{1, 2}));
    }
    EXPECT_EQ(DatBytes(), damaged) << "the damaged file was changed";
  }
}

// ---- Refused MIFs -------------------------------------------------------------

std::string Replace(std::string text, const std::string& from, const std::string& to) {
  std::size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

// The MIF without one section (its header and lines up to the next one).
std::string WithoutSection(const std::string& text, const std::string& name) {
  std::size_t begin = text.find("[" + name + "]");
  EXPECT_NE(begin, std::string::npos) << name;
  std::size_t end = text.find("\n[", begin + 1);
  return text.substr(0, begin) + (end == std::string::npos ? "" : text.substr(end + 1));
}

struct Refusal {
  const char* name;
  std::string mif;
  DmiErrorStatus_t status;
  std::string message;  // the line after "Installing component ..."
};

TEST_F(DmiDamageTest, RefusedMifsLeaveTheDatabaseAsItWas) {
  const std::string component = svtest::FixtureMif("component.mif");
  const std::string suite = svtest::FixtureMif("suite.mif");
  const std::string path = "C:\\mifs\\bad.mif";
  const Refusal cases[] = {
      {"unknown section", component + "[Locations]\nPath=C:\\\n", 527,
       "Unknown group 'Locations' in MIF file '" + path + "'"},
      {"no Installation Info", WithoutSection(component, "Installation Info"), 527,
       "Component '" + path + "' does not have a [Installation Info] section"},
      {"no Component", WithoutSection(component, "Component"), 527,
       "Component '" + path + "' does not have a [Component] section"},
      {"empty name", Replace(component, "Name=Sonavault Server", "Name=   "), 527,
       "Component in MIF file '" + path + "' does not have a name"},
      {"number outside the enumeration",
       Replace(component, "Target Operating System=WINNT", "Target Operating System=11"), 527,
       "Out-of-range value '11' for enumeration 'OS'"},
      {"empty enumerated value", Replace(component, "Is Installed=True", "Is Installed="), 527,
       "Unknown value '' for enumeration 'TriState'"},
      {"duplicate dependency index", Replace(component, "2=2,Orvane", "2=1,Orvane"), 527,
       "Row number 1 of the Component Dependencies table is a duplicate of existing row number 0"},
      {"duplicate subcomponent keys, other case",
       Replace(suite, "2=Orvane,Sonavault Database", "2=ORVANE,sonavault server"), 527,
       "Row number 1 of the Subcomponents table is a duplicate of existing row number 0"},
      {"patch and suite at once",
       component + "[Maintenance]\nManufacturer=Orvane\n[Subcomponents]\n1=Orvane,X,1,0,\n", 527,
       "Component '" + path + "' has both a [Maintenance] and a [Subcomponents] section"},
      {"repeated section", component + "[componentid]\nProduct=Other\n", 527,
       "Group 'componentid' appears more than once in MIF file '" + path + "'"},
      {"no sections at all", "just text\n", 525,
       "Cannot read the sections of MIF file '" + path + "'"},
      // The stream's texts end at their NUL: such a value could not be read back.
      {"NUL in a value", Replace(component, "SV-0001", std::string("SV-\0" "0001", 8)), 527,
       "A NUL byte in attribute 'Serial Number' of the ComponentID group of MIF file '" + path +
           "' cannot be stored in the DMI database"},
      {"NUL in the name",
       Replace(component, "Name=Sonavault Server", std::string("Name=Sonavault\0 Server", 22)), 527,
       "A NUL byte in the component's Name of MIF file '" + path +
           "' cannot be stored in the DMI database"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    NewLogLines();
    DmiId_t id = 99;
    EXPECT_EQ(Install(c.mif, &id, path), c.status);
    EXPECT_EQ(id, 0u);
    EXPECT_EQ(NewLogLines(),
              (std::vector<std::string>{"Installing component '" + path + "' ...", c.message}));
    EXPECT_EQ(DatBytes(), good_) << "DMI.dat was changed";
    EXPECT_EQ(ListIds(), (std::vector<DmiId_t>{1, 2}));
  }
  // The next id was not used up by the refusals.
  EXPECT_EQ(InstallFixture("suite.mif"), 3u);
}

}  // namespace
