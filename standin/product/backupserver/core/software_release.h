// The product release installed on the machine, as the product's installer
// records it: HKLM "SOFTWARE\Orvane\Setup\svserver" "Version" once setup has
// completed ("Complete" under Setup), else "SOFTWARE\Orvane\ZELK"
// "Version"; "" when the machine has none.
#pragma once
#include <string>

namespace backupserver {

std::u16string InstalledRelease();
// Releases group by group as numbers ("03.03.06.02" < "04.04"): -1, 0, 1.
int CompareReleases(const std::u16string& a, const std::u16string& b);

}  // namespace backupserver
