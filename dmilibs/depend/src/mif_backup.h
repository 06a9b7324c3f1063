// The MIF backup folder: "mifs\backup\" under the setup log folder (HKLM
// "Software\Orvane\Setup" value "Log Directory", "C:\sonavault\" when missing
// or not a string). Every MIF the engine installs is installed from a copy
// there, under the caller's file name.
#pragma once
#include <cstdint>
#include <string>

namespace requisor {

// Builds the folder's path and creates it with its missing parents: 0, or
// 525 when the path is 260 characters or more or cannot be created.
std::uint32_t MakeMifBackupFolder(std::u16string* folder);

// Copies the MIF into the backup folder (replacing an older copy); the
// copy's path. A MIF given from inside the backup folder is used as it is.
// 0, 516 or 525.
std::uint32_t BackUpMif(const std::u16string& folder, const std::u16string& mifPath,
                        std::u16string* copyPath);

}  // namespace requisor
