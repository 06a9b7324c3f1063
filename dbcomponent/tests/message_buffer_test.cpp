// The caller's message buffer: every text kept within its 400 bytes, and
// what escapes an export shown there as well as in the install log.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "boundary.h"
#include "install_log.h"
#include "message_buffer.h"
#include "test_machine.h"

namespace {

using schemora::kMessageBufferSize;
using schemora::MessageBuffer;

// The array is eight bytes longer than the buffer and holds only 'x' with no terminator, so a
// write past kMessageBufferSize would overwrite a guard byte; a 1000-character text must come back
// as 399 'a's, with the terminator in the last slot.
TEST(MessageBuffer, ATextIsCutToTheBufferAndAlwaysTerminated) {
  char text[kMessageBufferSize + 8];
  std::string(sizeof text, 'x').copy(text, sizeof text);
  MessageBuffer buffer(text);
  buffer.Write(std::string(1000, 'a'));
  EXPECT_EQ(buffer.Text(), std::string(kMessageBufferSize - 1, 'a'));
  EXPECT_EQ(text[kMessageBufferSize - 1], '\0');
  EXPECT_EQ(text[kMessageBufferSize], 'x') << "nothing beyond the buffer";
  buffer.Write("short");
  EXPECT_EQ(std::string(text), "short") << "a text replaces the one before";

  // A null buffer is accepted: writes go nowhere and Text reads as empty.
  MessageBuffer none(nullptr);
  none.Write("ignored");
  EXPECT_EQ(none.Text(), "");
}

TEST(MessageBuffer, WhatEscapesAnExportIsItsMessageAndItsLogLine) {
  svtest::TestMachine machine;
  // The buffer starts with an older text, so the check below proves Boundary replaces it rather
  // than appending to it.
  char text[kMessageBufferSize] = "an earlier call's text";
  MessageBuffer buffer(text);
  // The body throws, so Boundary must catch it and answer SCHEMORA_FAILED, putting the export name
  // and the exception's message both in the buffer and in exactly one error line of the install
  // log.
  int answer = schemora::Boundary("UpgradeDatabase", schemora::kUpgradeSource, &buffer,
                                  []() -> int { throw std::runtime_error("the tables are gone"); });
  EXPECT_EQ(answer, SCHEMORA_FAILED);
  EXPECT_EQ(buffer.Text(), "UpgradeDatabase===> Unexpected error: the tables are gone");
  auto lines = machine.InstallLogLines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("E || ==> DatabaseUpgrade | UpgradeDatabase===> Unexpected error: the tables are gone"),
            std::string::npos)
      << lines[0];
}

}  // namespace
