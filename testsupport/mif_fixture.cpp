/*
 * Reads MIF fixtures from the source tree and writes small MIFs from a Mif's fields. Mif::Text
 * writes Component, ComponentID and Software Component Information first. Maintenance,
 * Subcomponents and Component Dependencies follow only when set, then Installation Info and the
 * extra lines. PlaceMif puts such a text on a test machine under C:\mifs.
 */
#include "mif_fixture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace svtest {

std::string FixtureMif(const std::string& name) {
  std::ifstream in(SourceDir() + "/machines/mifs/" + name, std::ios::binary);
  EXPECT_TRUE(in) << "no fixture " << name;
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string Mif::Text() const {
  std::ostringstream mif;
  // Name falls back to the product when empty; Description joins product and version, so product
  // "Agent" with version "2.1" gives "Description=Agent 2.1".
  mif << "[Component]\nName=" << (name.empty() ? product : name) << "\nDescription=" << product
      << " " << version << "\nLanguage=" << language << "\n\n";
  mif << "[ComponentID]\nManufacturer=" << manufacturer << "\nProduct=" << product
      << "\nVersion=" << version << "\nSerial Number=\nInstallation=\n\n";
  mif << "[Software Component Information]\nMajor Version=\nMinor Version=\nRevision=\nBuild=\n"
         "Target Operating System=WINNT\nLanguage Edition=English\nIdentification Code=\n"
         "Installable State=Installable\nExecutable State=Executable\n\n";
  if (patches)
    mif << "[Maintenance]\nManufacturer=" << patches->manufacturer
        << "\nProduct=" << patches->product << "\nVersion=" << patches->version
        << "\nComponentID=0\n\n";
  if (!members.empty()) {
    mif << "[Subcomponents]\n";
    for (std::size_t i = 0; i < members.size(); ++i) {
      const MifMember& m = members[i];
      // Rows are numbered from 1, in vector order: the second member writes
      // "m2=manufacturer,product,version,componentId,info", with info empty by default.
      mif << "m" << i + 1 << "=" << m.manufacturer << "," << m.product << "," << m.version << ","
          << m.componentId << "," << m.info << "\n";
    }
    mif << "\n";
  }
  if (!dependencies.empty()) {
    mif << "[Component Dependencies]\n";
    for (std::size_t i = 0; i < dependencies.size(); ++i) {
      const MifDependency& d = dependencies[i];
      // The row number appears twice, as key and as first field, so the first dependency writes
      // "d1=1,...".
      mif << "d" << i + 1 << "=" << i + 1 << "," << d.manufacturer << "," << d.product << ","
          << d.minVersion << "," << d.maxVersion << "," << d.type << "," << d.set << "\n";
    }
    mif << "\n";
  }
  mif << "[Installation Info]\nIs Installed=" << installed
      << "\nSuite Component ID=" << suiteComponentId << "\nInstall Failed=" << installFailed
      << "\nUpgrade From Failed=" << upgradeFromFailed << "\nUpgrade To Failed=" << upgradeToFailed
      << "\nUninstall Failed=" << uninstallFailed << "\nPatch Failed=" << patchFailed
      << "\nBuild Type=Release\n";
  // Written after Installation Info with nothing added, so extra must carry its own newlines.
  mif << extra;
  return mif.str();
}

std::string PlaceMif(const TestMachine& machine, const std::string& text,
                     const std::string& fileName) {
  std::string path = "C:\\mifs\\" + fileName;
  machine.WriteFile(path, text);
  return path;
}

}  // namespace svtest
