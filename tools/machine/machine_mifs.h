// The inventory of a machine made from a fixture: every `mifs/*.mif` of the
// fixture, in name order, is copied onto the machine as
// C:\Sonavault\mifs\<name> and installed through the DMI service provider
// (mifcall), so the machine's component database holds what the product's
// installer would have left there. Needs the machine's registry (the
// provider finds its database under the setup key's "Log Directory"), so it
// runs after the fixture's registry files are imported.
#pragma once
#include <string>

namespace svtool {

// The Windows folder the fixture's MIFs are copied to.
inline constexpr const char* kFixtureMifFolder = "C:\\Sonavault\\mifs\\";

enum class MifInstall {
  kAdd,      // beside the components the inventory holds
  kReplace,  // in place of them (a model fixture laid over another machine)
};

// Installs the fixture's MIFs into the machine this process points at; a
// fixture without a mifs/ folder leaves the inventory as it is (an empty
// folder replaces it by an empty one). Answers "" or the reason it failed:
// the MIF's file, the provider's status and its error texts.
std::string InstallFixtureMifs(const std::string& fixtureDir, MifInstall mode = MifInstall::kAdd);

}  // namespace svtool
