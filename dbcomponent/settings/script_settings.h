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
//                  CredentialPassPhrase, as the master-key code reads it
//                  (credential_cipher.h): the row 'enclevel' of QMEncType
//
// Placeholders are filled before the script is split into statements; a
// name that is not a setting of the table below is refused. The binary ones
// are stored passwords: the caller keeps them out of every message.
#pragma once
#include <string>
#include <vector>

#include "schemora/master_key.h"
#include "schemora/step_settings.h"

namespace schemora {

// The local directory's base DN (QMDirSyncServer row 0) and the
// directory-sync administrator's initial stored password (8 bytes) are the
// settings the upgrade's step writes too (schemora/step_settings.h).
using ScriptSetting = StepSetting;

// The pass phrase of the encryption level and of the master keys (8-bit
// text), the one the master-key code reads.
inline constexpr ScriptSetting kCredentialPassPhrase{kCredentialPassPhraseSetting, kCredentialPassPhraseDefault};

inline constexpr ScriptSetting kScriptSettings[] = {kLocalDirectoryBaseDN, kSyncAdminInitialPassword,
                                                    kCredentialPassPhrase};

// The two 12-character marker texts of the encryption level in QMEncType,
// which every reader of the level compares with.
using ::kEncryptionLevel128Marker;
using ::kEncryptionLevel40Marker;

// `text` with its placeholders filled; `secrets` gets every value written
// in as a binary setting (a stored password). False with a message naming
// the line of a bad placeholder.
bool FillScriptSettings(const std::string& text, std::string* out, std::vector<std::string>* secrets,
                        std::string* error);

}  // namespace schemora
