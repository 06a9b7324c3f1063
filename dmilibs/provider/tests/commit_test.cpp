// Commits that fail part-way: the file keeps describing the previous state,
// and the session goes on as if the failed change had not been asked for.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <fstream>

#include "dat_parser.h"
#include "dmi_fixture.h"
#include "win/fault.h"
#include "win/files.h"

namespace {

using dmitest::AttrValue;
namespace ii = dmi::installation_info;
namespace dep = dmi::component_dependencies;

constexpr win::DWORD kWriteFault = 29;

class DmiCommitTest : public dmitest::DmiTest {
 protected:
  // Fails the write that comes after `skip` successful ones.
  static void FailWrite(unsigned skip) {
    if (skip) win::fault::SetFault("WriteFile.skip", 0, skip);
    win::fault::SetFault("WriteFile", kWriteFault, 1);
  }
  std::int32_t Installed(DmiId_t id) {
    std::vector<AttrValue> v;
    EXPECT_EQ(GetRow(id, 420, DMI_FIRST, {}, &v), 0u);
    return v.empty() ? -99 : std::get<std::int32_t>(v.at(0).value);
  }
  void ExpectFileConsistent() {
    dattest::Dat d = dattest::Parse(DatBytes(), 512);
    EXPECT_TRUE(d.headerSumOk);
    EXPECT_TRUE(d.tableSumOk[d.currentCopy]);
    for (const auto& [slot, ok] : d.slotSumOk) EXPECT_TRUE(ok) << "slot " << slot;
  }
};

TEST_F(DmiCommitTest, FailedRewriteLeavesThePreviousStateReadable) {
  DmiId_t id = InstallFixture("component.mif");
  struct Case {
    unsigned skip;  // writes of a rewrite: stream, table copy, header
    std::string message;
  } cases[] = {
      {0, "Cannot write DMI component data at 0000EA00 - hardware error (Win32 rc=29)"},
      {1,
       "Cannot write DMI component header [2] at 00008200 in DMI database - hardware error "
       "(Win32 rc=29)"},
      {2, "Cannot write DMI database header - hardware error (Win32 rc=29)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.skip);
    std::string before = DatBytes();
    FailWrite(c.skip);
    NewLogLines();
    EXPECT_EQ(Set(id, 420, {}, {{ii::kIsInstalled, 0}}), 525u);
    EXPECT_EQ(NewLogLines(), (std::vector<std::string>{"Flushing component ID 1 ...", c.message}));
    win::fault::ClearFaults();
    // The header still names the previous table copy and slot.
    EXPECT_EQ(dattest::Word(DatBytes(), 0), dattest::Word(before, 0));
    EXPECT_EQ(DatBytes().substr(0, 64), before.substr(0, 64));
    ASSERT_EQ(Reopen(), 0u);
    EXPECT_EQ(Installed(id), 1);
  }
  // The session goes on after a stream that never reached its slot: the next
  // commit, of another component, must not publish the failed one's entry.
  DmiId_t other = InstallFixture("patch.mif");
  FailWrite(0);
  EXPECT_EQ(Set(id, 420, {}, {{ii::kIsInstalled, -1}}), 525u);
  win::fault::ClearFaults();
  ASSERT_EQ(Set(other, 420, {}, {{ii::kInstallFailed, 1}}), 0u);
  ExpectFileConsistent();
  ASSERT_EQ(Reopen(), 0u);
  EXPECT_EQ(Installed(id), 1);
  std::vector<AttrValue> v;
  ASSERT_EQ(GetRow(other, 420, DMI_FIRST, {}, &v), 0u);
  EXPECT_EQ(v.at(2), (AttrValue{ii::kInstallFailed, 1}));
}

TEST_F(DmiCommitTest, FailedInstallUsesNoIdAndNoSlot) {
  InstallFixture("component.mif");
  std::string before = DatBytes();
  for (unsigned skip : {1u, 2u}) {
    FailWrite(skip);
    DmiId_t id = 7;
    EXPECT_EQ(Install(svtest::FixtureMif("patch.mif"), &id), 525u);
    win::fault::ClearFaults();
    EXPECT_EQ(DatBytes().substr(0, 512), before.substr(0, 512));
    EXPECT_EQ(ListIds(), std::vector<DmiId_t>{1});
  }
  EXPECT_EQ(InstallFixture("patch.mif"), 2u);
  ExpectFileConsistent();
  ASSERT_EQ(Reopen(), 0u);
  EXPECT_EQ(ListIds(), (std::vector<DmiId_t>{1, 2}));
}

TEST_F(DmiCommitTest, FailedDeletionsAndRowChangesDidNotHappen) {
  DmiId_t id = InstallFixture("component.mif");
  // A deletion writes the table copy, then the header.
  for (unsigned skip : {0u, 1u}) {
    FailWrite(skip);
    EXPECT_EQ(DmiDeleteComponent(handle_, id), 525u);
    win::fault::ClearFaults();
    EXPECT_EQ(ListIds(), std::vector<DmiId_t>{id});
  }
  FailWrite(2);
  EXPECT_EQ(AddRow(id, 10, {{dep::kIndex, 3}}), 525u);
  FailWrite(2);
  EXPECT_EQ(DeleteRow(id, 10, {{dep::kIndex, 1}}), 525u);
  win::fault::ClearFaults();
  // A set whose commit fails (a read-only DMI.dat), and one whose second
  // value is refused after the first was taken.
  ASSERT_TRUE(win::SetFileAttributesA(dmitest::kDatPath, win::FILE_ATTRIBUTE_READONLY));
  EXPECT_EQ(Set(id, 420, {}, {{ii::kIsInstalled, 0}}), 525u);
  ASSERT_TRUE(win::SetFileAttributesA(dmitest::kDatPath, win::FILE_ATTRIBUTE_NORMAL));
  EXPECT_EQ(Set(id, 420, {}, {{ii::kUninstallFailed, 1}, {ii::kBuildType, 0}}), 262u);
  EXPECT_EQ(Installed(id), 1);
  // A later good commit of the component must not carry the failed changes.
  ASSERT_EQ(Set(id, 420, {}, {{ii::kPatchFailed, 1}}), 0u);
  ASSERT_EQ(Reopen(), 0u);
  std::vector<AttrValue> v;
  EXPECT_EQ(GetRow(id, 10, DMI_UNIQUE, {{dep::kIndex, 3}}, &v), 266u);
  EXPECT_EQ(GetRow(id, 10, DMI_UNIQUE, {{dep::kIndex, 1}}, &v), 0u);
  ASSERT_EQ(GetRow(id, 420, DMI_FIRST, {}, &v), 0u);
  EXPECT_EQ(v.at(0), (AttrValue{ii::kIsInstalled, 1}));
  EXPECT_EQ(v.at(5), (AttrValue{ii::kUninstallFailed, 0}));
  EXPECT_EQ(v.at(6), (AttrValue{ii::kPatchFailed, 1}));
  EXPECT_EQ(ListIds(), std::vector<DmiId_t>{id});
  // And after all that the deletion still works.
  ASSERT_EQ(DmiDeleteComponent(handle_, id), 0u);
  ASSERT_EQ(Reopen(), 0u);
  EXPECT_TRUE(ListIds().empty());
}

TEST_F(DmiCommitTest, FileErrorsAreReportedWithTheirTexts) {
  DmiId_t id = InstallFixture("component.mif");
  // A read-only file cannot be committed to.
  ASSERT_TRUE(win::SetFileAttributesA(dmitest::kDatPath, win::FILE_ATTRIBUTE_READONLY));
  NewLogLines();
  EXPECT_EQ(Set(id, 420, {}, {{ii::kIsInstalled, 0}}), 525u);
  EXPECT_EQ(NewLogLines().back(),
            "Cannot open DMI database - access to the file was denied (Win32 rc=5)");
  ASSERT_TRUE(win::SetFileAttributesA(dmitest::kDatPath, win::FILE_ATTRIBUTE_NORMAL));

  // Another process holds the file: the open is refused.
  int fd = ::open(machine_.HostPath(dmitest::kDatPath).c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::flock(fd, LOCK_EX), 0);
  EXPECT_EQ(Reopen(), 525u);
  EXPECT_EQ(NewLogLines().back(),
            "Cannot open DMI database - the file is in use by another process (Win32 rc=32)");
  ::close(fd);
  EXPECT_EQ(Reopen(), 0u);

  // The drive's sector size cannot be had.
  std::ofstream(machine_.Root() + "/hardware.json")
      << R"({"drives": {"C:\\": {"freeBytes": 1, "totalBytes": 2, "error": 21}}})";
  EXPECT_EQ(Reopen(), 525u);
  EXPECT_EQ(NewLogLines().back(),
            "Cannot determine sector size on DMI database drive (Win32 rc=21)");
}

TEST_F(DmiCommitTest, FailedCreationLeavesNoHalfWrittenFile) {
  ASSERT_TRUE(win::DeleteFileA(dmitest::kDatPath));
  for (unsigned skip : {0u, 2u}) {
    FailWrite(skip);  // the header, then the second table copy
    NewLogLines();
    EXPECT_EQ(Reopen(), 525u);
    EXPECT_EQ(NewLogLines().back(),
              skip == 0 ? "Cannot write file header to DMI database - hardware error (Win32 rc=29)"
                        : "Cannot write component table at 00004200 to DMI database - hardware "
                          "error (Win32 rc=29)");
    EXPECT_FALSE(machine_.Exists(dmitest::kDatPath));
  }
  win::fault::ClearFaults();
  EXPECT_EQ(Reopen(), 0u);
  EXPECT_TRUE(machine_.Exists(dmitest::kDatPath));
}

}  // namespace
