// Per-user settings of an application, by application, section and key.
// They live under HKCU "Software\Program Settings\<application>\<section>",
// one string value a key.
#pragma once
#include <string>

namespace readystep {

// The setting's text; empty when it is missing or unreadable.
std::u16string ReadUserSetting(const std::u16string& application, const std::u16string& section,
                               const std::u16string& key);

}  // namespace readystep
