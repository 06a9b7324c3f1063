// A temporary server for the pre-check tests: the model's registry values
// (series, processor speeds, BIOS text, RAID console) and the sections of its
// hardware description (memory, physical disks, RAID adapters, boards), and
// the pre-check lines of the install log.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "test_machine.h"
#include "vettora/platform_check.h"
#include "win/registry.h"

namespace vettora_test {

constexpr std::uint64_t kMB = 1048576;

struct Hardware {
  std::optional<std::uint64_t> totalMemory;
  std::uint64_t availableMemory = 0;
  std::vector<std::uint32_t> diskSizesMB;  // PhysicalDrive0, 1, ...
};

class PrecheckMachine : public svtest::TestMachine {
 public:
  using svtest::TestMachine::TestMachine;

  void SetValue(const std::u16string& key, const std::u16string& name, win::DWORD type,
                const void* data, std::size_t size) const {
    win::HKEY h = nullptr;
    ASSERT_EQ(win::RegCreateKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0,
                                   win::KEY_ALL_ACCESS, nullptr, &h, nullptr),
              0);
    ASSERT_EQ(win::RegSetValueExW(h, name.c_str(), 0, type, static_cast<const win::BYTE*>(data),
                                  static_cast<win::DWORD>(size)),
              0);
    win::RegCloseKey(h);
  }

  void SetSeries(std::int32_t series) const {
    SetValue(u"Software\\Orvane\\Base\\Configuration\\Platform", u"Series", win::REG_DWORD,
             &series, sizeof series);
  }

  // The installed release, as the registry keeps it for the software step.
  void SetRelease(const std::u16string& version) const {
    SetValue(u"Software\\Orvane\\ZELK", u"Version", win::REG_SZ, version.c_str(),
             (version.size() + 1) * sizeof(char16_t));
  }

  // One CentralProcessor\<i> key a speed, replacing those there were.
  void SetProcessors(const std::vector<std::uint32_t>& mhz) const {
    win::RegDeleteTreeW(HKEY_LOCAL_MACHINE, u"HARDWARE\\DESCRIPTION\\System\\CentralProcessor");
    for (std::size_t i = 0; i < mhz.size(); ++i)
      SetValue(u"HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\" +
                   std::u16string(1, static_cast<char16_t>(u'0' + i)),
               u"~MHz", win::REG_DWORD, &mhz[i], sizeof mhz[i]);
  }

  // The BIOS value; `text` may hold NULs between the strings of a multi-string.
  void SetBios(win::DWORD type, const std::u16string& text) const {
    std::u16string data = text + u'\0';
    if (type == win::REG_MULTI_SZ) data += u'\0';
    SetValue(u"HARDWARE\\DESCRIPTION\\System", u"SystemBiosVersion", type, data.data(),
             data.size() * sizeof(char16_t));
  }

  // The memory and disk sections; the others stay. Disks get one MB a
  // cylinder, so a size in MB is its cylinder count.
  void SetHardware(const Hardware& hw) const {
    nlohmann::json memory;
    if (hw.totalMemory)
      memory = {{"totalPhysical", *hw.totalMemory}, {"availablePhysical", hw.availableMemory}};
    nlohmann::json disks = nlohmann::json::array();
    for (std::size_t i = 0; i < hw.diskSizesMB.size(); ++i)
      disks.push_back({{"number", i}, {"cylinders", hw.diskSizesMB[i]}, {"tracksPerCylinder", 1},
                       {"sectorsPerTrack", 2048}, {"bytesPerSector", 512}});
    SetHardwareSection("memory", memory.is_null() ? "" : memory.dump());
    SetHardwareSection("physicalDisks", disks.dump());
  }

  // Replaces one section of hardware.json by a JSON text; "" removes it.
  void SetHardwareSection(const std::string& name, const std::string& json) const {
    const std::string path = Root() + "/hardware.json";
    nlohmann::json doc = nlohmann::json::object();
    if (std::ifstream in(path); in) {
      std::stringstream text;
      text << in.rdbuf();
      if (!text.str().empty()) doc = nlohmann::json::parse(text.str());
    }
    if (json.empty())
      doc.erase(name);
    else
      doc[name] = nlohmann::json::parse(json);
    WriteMachineFile("hardware.json", doc.dump(2));
  }

  // The RAID adapters, as the JSON array of "raid.adapters".
  void SetRaidAdapters(const std::string& adapters) const {
    SetHardwareSection("raid", "{\"adapters\": " + adapters + "}");
  }

  // The RAID console's version under its first key (or its second), or no
  // console at all.
  static constexpr const char16_t* kPowerConsoleKeys[] = {
      u"Software\\American Megatrends Inc.\\Power Console Plus Package\\Power Console "
      u"Plus\\MegaRAID Client",
      u"Software\\LSI Logic Corporation\\Power Console Plus Package\\Power Console "
      u"Plus\\MegaRAID Client",
  };
  void SetPowerConsole(const std::u16string& version, int key = 0) const {
    SetValue(kPowerConsoleKeys[key], u"Version", win::REG_SZ, version.c_str(),
             (version.size() + 1) * sizeof(char16_t));
  }
  void RemovePowerConsoles() const {
    for (const char16_t* key : kPowerConsoleKeys) win::RegDeleteTreeW(HKEY_LOCAL_MACHINE, key);
  }

  void WriteMachineFile(const std::string& name, const std::string& text) const {
    std::FILE* f = std::fopen((Root() + "/" + name).c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
  }

  // The pre-check lines of the install log as "<letter> <message>".
  std::vector<std::string> PrecheckLines() const {
    const std::string tag = " || QMUpgradePreCheck | ";
    const std::string tail = " || DESIGNER";
    std::vector<std::string> out;
    for (const std::string& line : InstallLogLines()) {
      std::size_t at = line.find(tag);
      if (at == std::string::npos || at < 2) continue;
      std::string message = line.substr(at + tag.size());
      if (message.size() >= tail.size() &&
          message.compare(message.size() - tail.size(), tail.size(), tail) == 0)
        message.resize(message.size() - tail.size());
      out.push_back(line.substr(at - 1, 1) + " " + message);
    }
    return out;
  }
};

// Whether the pre-check lines hold this one.
inline bool Has(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// A record full of a byte pattern, to see which bytes a call wrote.
inline PlatformCheckResult PatternRecord(unsigned char byte = 0xAB) {
  PlatformCheckResult r;
  std::memset(&r, byte, sizeof r);
  return r;
}

inline std::string Utf8(const std::u16string& s) {
  std::string out;
  for (char16_t c : s) out += c < 0x80 ? static_cast<char>(c) : '?';
  return out;
}

template <std::size_t N>
std::string Text(const char16_t (&field)[N]) {
  return Utf8(RecordText(field));
}

}  // namespace vettora_test
