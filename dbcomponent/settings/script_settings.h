// The settings a script names instead of writing them (the baselines of
// machines/schemas and the install's scripts): values that
// differ between servers or must not stand in a file. They come from the
// machine's secrets store (win/secrets.h), each with the product's shipped
// value as its default:
//
//   {{text:NAME}}  the setting's text, inside a quoted literal (quotes doubled)
//   {{hex:NAME}}   the setting, a binary value written 0x and hex digits
//   {{marker:40}}  the encryption-level marker of level 40 (or 128),
//                  encrypted at level 40 with the pass phrase
//                  CredentialPassPhrase: the row 'enclevel' of QMEncType
//
// Placeholders are filled before the script is split into statements; a
// name that is not a setting of the table below is refused. The binary ones
// are stored passwords: the caller keeps them out of every message.
#pragma once
#include <string>
#include <vector>

#include "schemora/step_settings.h"

namespace schemora {

// The local directory's base DN (QMDirSyncServer row 0) and the
// directory-sync administrator's initial stored password (8 bytes) are the
// settings the upgrade's step writes too (schemora/step_settings.h).
using ScriptSetting = StepSetting;

// The pass phrase of the encryption level and of the master keys (8-bit text).
inline constexpr ScriptSetting kCredentialPassPhrase{"CredentialPassPhrase", u"Wm3#Lzp8%e?"};

inline constexpr ScriptSetting kScriptSettings[] = {kLocalDirectoryBaseDN, kSyncAdminInitialPassword,
                                                    kCredentialPassPhrase};

// The two 12-character marker texts of the encryption level in QMEncType,
// which every reader of the level compares with.
inline constexpr const char* kEncryptionLevel40Marker = "ENCLEVEL-040";
inline constexpr const char* kEncryptionLevel128Marker = "ENCLEVEL-128";

// `text` with its placeholders filled; `secrets` gets every value written
// in as a binary setting (a stored password). False with a message naming
// the line of a bad placeholder.
bool FillScriptSettings(const std::string& text, std::string* out, std::vector<std::string>* secrets,
                        std::string* error);

// RC4 at the 40-bit level of the Base provider with the MD5 of the 8-bit
// pass phrase, as one final block: the form of QMEncType's value.
bool EncryptAtLevel40(const std::string& passPhrase, const std::string& plain, std::string* cipher,
                      std::string* error);

}  // namespace schemora
