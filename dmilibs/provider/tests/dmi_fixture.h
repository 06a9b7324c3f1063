// A temporary machine with a registered DMI session, and small helpers that
// speak the management interface in plain C++ values.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "dmi/groups.h"
#include "dmi/mifcall.h"
#include "mif_fixture.h"
#include "test_machine.h"

namespace dmitest {

constexpr const char* kDatPath = "C:\\sonavault\\DMI\\DMI.dat";
constexpr const char* kLogPath = "C:\\sonavault\\DMI\\DMI.log";

// A value as a test writes it: integer, string, or a 28-byte date.
struct Date {
  std::string text;
};
using Value = std::variant<std::int32_t, std::string, Date>;
struct AttrValue {
  DmiId_t id;
  Value value;
};

// Builds an attribute value list with the provider's constructors.
DmiAttributeValues_t* MakeValues(const std::vector<AttrValue>& values);
// The values of a reply as test values (by attribute id).
std::vector<AttrValue> ReadValues(const DmiAttributeValues_t* values);

bool operator==(const Date& a, const Date& b);
bool operator==(const AttrValue& a, const AttrValue& b);
void PrintTo(const AttrValue& v, std::ostream* os);

class DmiTest : public ::testing::Test {
 protected:
  // sectorSize 0: the machine does not describe drive C:.
  explicit DmiTest(std::uint32_t sectorSize = 0);
  void SetUp() override;
  void TearDown() override;

  // Writes a MIF into the machine and installs it by path; the status.
  DmiErrorStatus_t Install(const std::string& mifText, DmiId_t* id = nullptr,
                           const std::string& windowsPath = "C:\\mifs\\test.mif");
  // Installs a fixture of machines/mifs; fails the test unless it installs.
  DmiId_t InstallFixture(const std::string& name);

  std::vector<DmiId_t> ListIds();
  // One row of a group: status, and the values (all attributes).
  DmiErrorStatus_t GetRow(DmiId_t comp, DmiId_t group, DmiRequestMode_t mode,
                          const std::vector<AttrValue>& keys, std::vector<AttrValue>* values);
  DmiErrorStatus_t Set(DmiId_t comp, DmiId_t group, const std::vector<AttrValue>& keys,
                       const std::vector<AttrValue>& values);
  DmiErrorStatus_t AddRow(DmiId_t comp, DmiId_t group, const std::vector<AttrValue>& values);
  DmiErrorStatus_t DeleteRow(DmiId_t comp, DmiId_t group, const std::vector<AttrValue>& keys);

  std::string DatBytes() const { return machine_.ReadFile(kDatPath); }
  void WriteDat(const std::string& bytes) const { machine_.WriteFile(kDatPath, bytes); }
  std::vector<std::string> LogLines() const;
  // Log lines written since the last call.
  std::vector<std::string> NewLogLines();
  // Re-reads DMI.dat (a new registration).
  DmiErrorStatus_t Reopen();
  void SetSectorSize(std::uint32_t sectorSize) const;

  svtest::TestMachine machine_;
  std::uint32_t sectorSize_;
  DmiHandle_t handle_ = 0;
  std::size_t logSeen_ = 0;
};

}  // namespace dmitest
