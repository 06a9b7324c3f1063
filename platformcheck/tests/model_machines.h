// Servers that pass every hardware item of their model, RAID included, at a
// release whose software and service update pass as well.
#pragma once
#include <string>
#include <vector>

#include "mif_fixture.h"
#include "precheck_machine.h"

namespace vettora_test {

// The product's component at a three-group version, as the inventory holds it.
inline std::string ServerMif(const std::string& version) {
  return svtest::Mif("Sonavault Server", version).Text();
}

// A patch of the product's component at that version, named as the product
// names its service updates ("Sonavault Service Update SV30306SU02S").
inline std::string PatchMif(const std::string& name, const std::string& baseVersion,
                            const std::string& installFailed = "False") {
  svtest::Mif patch(name, baseVersion + ".02");
  patch.patches = svtest::MifBase("Sonavault Server", baseVersion);
  patch.installFailed = installFailed;
  return patch.Text();
}

// Release 03.03.06.02 with service update 2: passes on every model.
inline void DescribePassingRelease(const PrecheckMachine& m) {
  m.SetRelease(u"03.03.06.02");
  m.SetInventory(
      {ServerMif("03.03.06"), PatchMif("Sonavault Service Update SV30306SU02S", "03.03.06")});
}

inline void DescribePassingModel(const PrecheckMachine& m, std::int32_t series) {
  using namespace std::string_literals;
  m.SetSeries(series);
  DescribePassingRelease(m);
  switch (series) {
    case 2618:
      m.SetHardware(Hardware{268435456, 100000000, {8000}});
      m.SetProcessors({350});
      m.SetBios(win::REG_SZ, u"Torva Modular BIOS v6.0.3");
      break;
    case 5318:
      m.SetHardware(Hardware{1ull << 30, 500000000, {36864}});
      m.SetProcessors({2400, 2400});
      m.SetBios(win::REG_SZ, u"BIOS v16.00");
      m.SetRaidAdapters(R"([{"card": 1171, "firmware": "111U", "driver": "6.45.2.32"}])");
      m.SetPowerConsole(u"5.00i");
      break;
    case 7392:
      m.SetHardware(Hardware{536870912, 300000000, {18432, 18432, 18432}});
      m.SetProcessors({933, 933});
      m.SetBios(win::REG_MULTI_SZ, u"Board Maker Corp\0Version 07.00"s);
      m.SetRaidAdapters(R"([{"card": 1304, "firmware": "1L37", "driver": "6.45.2.32"}])");
      m.SetPowerConsole(u"5.00i");
      break;
    case 7395:
      m.SetHardware(Hardware{2ull << 30, 1ull << 30, {143000}});
      m.SetProcessors({3200, 3200, 3200, 3200});
      m.SetBios(win::REG_SZ, u"Version 10.00");
      m.SetRaidAdapters(R"([{"card": 1312, "firmware": "1L37", "driver": "6.45.2.32"}])");
      m.SetPowerConsole(u"5.00i");
      break;
    default:
      break;
  }
}

}  // namespace vettora_test
