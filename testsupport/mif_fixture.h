// MIF texts for tests of the DMI provider, the inventory classes, the
// dependency engine and the pre-checks: the fixtures of machines/mifs, and
// small MIFs made from a few fields (a component, its install state, its
// dependencies, the base it patches, the members it holds).
#pragma once
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "test_machine.h"

namespace svtest {

// The text of machines/mifs/<name>; the test fails when there is none.
std::string FixtureMif(const std::string& name);

// A [Component Dependencies] row; rows are numbered 1, 2, ... in order.
struct MifDependency {
  MifDependency(std::string product, std::string minVersion = "", std::string maxVersion = "",
                std::string type = "Required", int set = 0, std::string manufacturer = "Orvane")
      : product(std::move(product)),
        minVersion(std::move(minVersion)),
        maxVersion(std::move(maxVersion)),
        type(std::move(type)),
        set(set),
        manufacturer(std::move(manufacturer)) {}
  std::string product;
  std::string minVersion;
  std::string maxVersion;
  std::string type;  // "Excluded", "Required", "One of a set required"
  int set;
  std::string manufacturer;
};

// A [Subcomponents] row.
struct MifMember {
  MifMember(std::string product, std::string version, std::string manufacturer = "Orvane",
            int componentId = 0, std::string info = "")
      : product(std::move(product)),
        version(std::move(version)),
        componentId(componentId),
        info(std::move(info)),
        manufacturer(std::move(manufacturer)) {}
  std::string product;
  std::string version;
  int componentId;
  std::string info;
  std::string manufacturer;
};

// The [Maintenance] group of a patch: the product it applies to.
struct MifBase {
  MifBase(std::string product, std::string version, std::string manufacturer = "Orvane")
      : product(std::move(product)),
        version(std::move(version)),
        manufacturer(std::move(manufacturer)) {}
  std::string product;
  std::string version;
  std::string manufacturer;
};

// One component's MIF. Flags are enumeration texts ("True", "False",
// "Unknown") or numbers, as a MIF may write them.
struct Mif {
  Mif(std::string product, std::string version, std::string manufacturer = "Orvane")
      : product(std::move(product)),
        version(std::move(version)),
        manufacturer(std::move(manufacturer)) {}
  std::string product;
  std::string version;
  std::string manufacturer;
  std::string name;  // [Component] Name; the product when empty
  std::string language = "en|US|iso8859-1";
  std::string installed = "True";
  std::string installFailed = "False";
  std::string upgradeFromFailed = "False";
  std::string upgradeToFailed = "False";
  std::string uninstallFailed = "False";
  std::string patchFailed = "False";
  int suiteComponentId = 0;
  std::optional<MifBase> patches;
  std::vector<MifMember> members;
  std::vector<MifDependency> dependencies;
  std::string extra;  // further lines, appended as they stand

  std::string Text() const;
};

// Writes a MIF into the machine as C:\mifs\<fileName>; its Windows path.
std::string PlaceMif(const TestMachine& machine, const std::string& text,
                     const std::string& fileName);

}  // namespace svtest
