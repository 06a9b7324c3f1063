// The install's requests (`ComponentRequest`) and stages
// (`DatabaseInstallStage`) with the texts the install log shows for them.
// The stage being worked on is stored in "DBInstallStage" when it is
// entered, so that a call that stopped resumes there.
#pragma once
#include <cstdint>
#include <iterator>

namespace schemora {

enum ComponentRequest : std::uint32_t {
  kInstallRequest = 0,    // create the database, or resume a create that stopped
  kUpgradeRequest = 1,    // upgrade in place (stage 15), repopulate, custom processing
  kUninstallRequest = 2,  // erase the database file, stage 0
  kReinstallRequest = 3,  // as UPGRADE; custom processing also rebuilds the serial ports
};

inline constexpr const char* kRequestTexts[] = {"INSTALL", "UPGRADE", "UNINSTALL", "REINSTALL"};
static_assert(std::size(kRequestTexts) == kReinstallRequest + 1);

// "" for a request without a text (the caller passes 0 to 3).
constexpr const char* RequestText(std::uint32_t request) {
  return request < std::size(kRequestTexts) ? kRequestTexts[request] : "";
}

inline constexpr std::uint32_t kNotInstalledStage = 0;
inline constexpr std::uint32_t kCreateFileStage = 1;
inline constexpr std::uint32_t kUpgradeStage = 15;
inline constexpr std::uint32_t kCustomActionsStage = 19;
inline constexpr std::uint32_t kInstalledStage = 20;

inline constexpr const char* kStageTexts[] = {
    /*  0 */ "Database is not installed",
    /*  1 */ "Creating database file",
    /*  2 */ "Expanding database file",
    /*  3 */ "Expanding database transaction log",
    /*  4 */ "Setting up database user attributes",
    /*  5 */ "Creating database schema",
    /*  6 */ "Creating database record views",
    /*  7 */ "Creating database procedures",
    /*  8 */ "Creating database triggers",
    /*  9 */ "Setting up database user groups",
    /* 10 */ "Setting up database table access",
    /* 11 */ "Populating zeph table data",
    /* 12 */ "Datafilling Sona Vault table data",
    /* 13 */ "",
    /* 14 */ "",
    /* 15 */ "Upgrading database schema and data",
    /* 16 */ "",
    /* 17 */ "",
    /* 18 */ "",
    /* 19 */ "Processing custom actions",
    /* 20 */ "Database is installed",
};
static_assert(std::size(kStageTexts) == kInstalledStage + 1);

// "" for a stage outside 0 to 20.
constexpr const char* StageText(std::uint32_t stage) {
  return stage < std::size(kStageTexts) ? kStageTexts[stage] : "";
}

}  // namespace schemora
