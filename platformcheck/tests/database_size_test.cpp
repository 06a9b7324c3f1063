// getDatabaseSize: the size from the configuration record, and the 10025
// paths that make the wizard demand its fixed 650 MB.
#include <gtest/gtest.h>

#include "precheck_machine.h"
#include "vettora/codes.h"
#include "vettora/precheck_exports.h"

namespace vettora {
namespace {

using vettora_test::PrecheckMachine;
using Lines = std::vector<std::string>;

const char kStarted[] = "I getDatabaseSize() started";

// The whole record; `omit` leaves one value out.
void WriteConfig(const PrecheckMachine& machine, std::uint32_t fileSize,
                 const std::u16string& omit = u"") {
  const std::u16string key = u"SOFTWARE\\Orvane\\Database";
  const std::pair<const char16_t*, std::uint32_t> numbers[] = {
      {u"DBFileSize", fileSize}, {u"DBPageSize", 4096}, {u"DBSize88", 1},
      {u"DBSize92", 2},          {u"DBSize95", 3},      {u"DBSize98", 4}};
  for (const auto& [name, value] : numbers)
    if (name != omit) machine.SetValue(key, name, win::REG_DWORD, &value, sizeof value);
  const std::pair<const char16_t*, std::u16string> texts[] = {{u"DBFileName", u"vorndat1.db"},
                                                              {u"DBPath", u"D:\\Orvane\\database"}};
  for (const auto& [name, text] : texts)
    if (name != omit)
      machine.SetValue(key, name, win::REG_SZ, text.c_str(), (text.size() + 1) * sizeof(char16_t));
}

TEST(DatabaseSizeTest, AnswersTheRecordsFileSize) {
  // A size above 2 GB is still a size, not a negative number.
  for (std::uint32_t size : {314572800u, 3000000000u}) {
    SCOPED_TRACE(size);
    PrecheckMachine machine;
    WriteConfig(machine, size);
    std::uint32_t out = 7;
    EXPECT_EQ(getDatabaseSize(&out), PRECHECK_SUCCESS);
    EXPECT_EQ(out, size);
    EXPECT_EQ(machine.PrecheckLines(),
              (Lines{kStarted, "I getDatabaseSize() called successfully. Database size = " +
                                   std::to_string(size) + " bytes"}));
  }
}

TEST(DatabaseSizeTest, AnUnreadableRecordAnswers10025WithSizeZero) {
  // No key at all, and a record whose size was read before a later value
  // failed: either way the caller gets 0, never the half-read record.
  for (const std::u16string omit : {u"everything", u"DBSize92"}) {
    SCOPED_TRACE(vettora_test::Utf8(omit));
    PrecheckMachine machine;
    if (omit != u"everything") WriteConfig(machine, 314572800, omit);
    std::uint32_t out = 7;
    EXPECT_EQ(getDatabaseSize(&out), PRECHECK_DATABASE_SIZE_UNREADABLE);
    EXPECT_EQ(out, 0u);
    EXPECT_EQ(machine.PrecheckLines(),
              (Lines{kStarted, "W getDatabaseSize() failed. Unable to retrieve database size"}));
  }
}

TEST(DatabaseSizeTest, NoPlaceForTheSizeIsAnUnexpectedFailure) {
  PrecheckMachine machine;
  WriteConfig(machine, 314572800);
  EXPECT_EQ(getDatabaseSize(nullptr), PRECHECK_DATABASE_SIZE_UNREADABLE);
  EXPECT_EQ(machine.PrecheckLines(),
            (Lines{kStarted, "W getDatabaseSize() failed. Unexpected exception has been caught"}));
}

}  // namespace
}  // namespace vettora
