// The installation settings that the schema steps write into the product
// database, each a setting of the machine's secrets store (win/secrets.h)
// whose default is the value the product shipped with:
//
//   LocalDirectoryBaseDN      the base DN of the product's own directory
//                             (QMDirSyncServer row 0: BaseDN and the end of
//                             UserAuthDN), written as a quoted literal
//   SyncAdminInitialPassword  the directory-sync administrator's initial
//                             stored password: 8 bytes, written "0x" and 16
//                             hexadecimal digits; never logged, shown or put
//                             into a message
//
// Header only: the tools that make a machine's database at a release fill
// the same settings into their baselines.
#pragma once

namespace schemora {

struct StepSetting {
  const char* name;        // in the secrets store
  const char16_t* shipped;  // the setting's default
};

inline constexpr StepSetting kLocalDirectoryBaseDN{"LocalDirectoryBaseDN", u"dc=sonavault,dc=local"};
inline constexpr StepSetting kSyncAdminInitialPassword{"SyncAdminInitialPassword", u"0x9B4E17F0A6D2385C"};

}  // namespace schemora
