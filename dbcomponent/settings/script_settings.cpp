/*
 * Fills the {{kind:name}} placeholders of a script text. FillScriptSettings scans for each pair of
 * braces, and Expand splits out the kind and the name. It then either reads the named setting from
 * the secrets store, doubling the quotes of text values and checking hex values as 0x literals, or
 * encrypts an encryption-level marker with the pass phrase. The first bad placeholder stops the
 * fill, leaving a message in the caller's error string prefixed with that placeholder's line.
 */
#include "script_settings.h"

#include <cctype>
#include <cstdint>
#include <cstring>
#include <optional>

#include "credential_cipher.h"
#include "win/last_error.h"
#include "win/secrets.h"
#include "win/text.h"

namespace schemora {

namespace {

// A linear search of kScriptSettings by exact name; nullptr for any name that is not in the table,
// an empty one included.
const ScriptSetting* FindSetting(const std::string& name) {
  for (const auto& s : kScriptSettings)
    if (name == s.name) return &s;
  return nullptr;
}

bool ReadSetting(const ScriptSetting& setting, std::string* value, std::string* error) {
  // The setting's shipped value is the default; nullopt from the store means the store could not
  // be read.
  std::optional<std::u16string> text = win::GetSecret(setting.name, setting.shipped);
  if (!text) {
    *error = std::string("the machine's secrets store cannot be read (setting ") + setting.name + ")";
    return false;
  }
  *value = win::ToUtf8(*text);
  return true;
}

std::string Hex(const std::string& bytes) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string out = "0x";
  for (unsigned char b : bytes) {
    // Each byte becomes two uppercase digits, high nibble first: the bytes 0x01 0xFF give
    // "0x01FF".
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
  return out;
}

bool IsBinaryLiteral(const std::string& text) {
  // Needs 0x and at least one byte (four characters), an even length and only hex digits after the
  // prefix, so "0x" alone and "0x1" are refused.
  if (text.size() < 4 || text.size() % 2 || text[0] != '0' || (text[1] != 'x' && text[1] != 'X')) return false;
  for (std::size_t i = 2; i < text.size(); ++i)
    if (!std::isxdigit(static_cast<unsigned char>(text[i]))) return false;
  return true;
}

std::string Doubled(const std::string& text) {
  std::string out;
  // Quotes are doubled so the value stays inside a single-quoted SQL literal: it's becomes it''s.
  for (char c : text) out += c == '\'' ? std::string("''") : std::string(1, c);
  return out;
}

// The marker encrypted at level 40 with the pass phrase, written 0x and hex:
// the pass phrase's own 8-bit bytes, as the product reads the level.
bool EncryptMarker(const char* marker, std::string* value, std::string* error) {
  PassPhrase phrase;
  win::SetLastError(win::ERROR_SUCCESS);  // the store's refusal sets it; a phrase of other text does not
  if (!phrase.Read()) {
    *error = win::GetLastError() == win::ERROR_SUCCESS
                 ? std::string("the setting ") + kCredentialPassPhrase.name + " is no 8-bit text"
                 : std::string("the machine's secrets store cannot be read (setting ") + kCredentialPassPhrase.name +
                       ")";
    return false;
  }
  // The room is the level-40 marker's array, terminator included; the encrypted length comes back
  // in `length`.
  unsigned char cipher[sizeof kEncryptionLevel40Marker];
  std::uint32_t length = static_cast<std::uint32_t>(std::strlen(marker));
  int rc = RunCredentialCipher(true, kEncryptionLevel40, reinterpret_cast<const unsigned char*>(marker), &length,
                               cipher, sizeof cipher, phrase.Data(), phrase.Length(), CipherContainer::kNone);
  if (rc != 0) {
    *error = "the encryption level cannot be encrypted (error " + std::to_string(win::GetLastError()) + ")";
    return false;
  }
  *value = Hex(std::string(reinterpret_cast<const char*>(cipher), length));
  return true;
}

// The value one placeholder ("kind:name") stands for.
bool Expand(const std::string& placeholder, std::string* value, std::string* error) {
  std::size_t colon = placeholder.find(':');
  std::string kind = placeholder.substr(0, colon);
  // Without a colon the whole placeholder is the kind and the name is empty, which every branch
  // below refuses.
  std::string name = colon == std::string::npos ? "" : placeholder.substr(colon + 1);
  if (kind == "marker") {
    const char* marker = name == "40" ? kEncryptionLevel40Marker : name == "128" ? kEncryptionLevel128Marker : nullptr;
    if (!marker) {
      *error = "the encryption level " + name + " is neither 40 nor 128";
      return false;
    }
    return EncryptMarker(marker, value, error);
  }
  const ScriptSetting* setting = FindSetting(name);
  if ((kind != "text" && kind != "hex") || !setting) {
    *error = "{{" + placeholder + "}} names no setting (use text: or hex: and a name of the table)";
    return false;
  }
  if (!ReadSetting(*setting, value, error)) return false;
  if (kind == "text") {
    *value = Doubled(*value);
  } else if (!IsBinaryLiteral(*value)) {
    *error = std::string("the setting ") + setting->name + " is not a binary value (0x and hexadecimal digits)";
    return false;
  }
  return true;
}

}  // namespace

bool FillScriptSettings(const std::string& text, std::string* out, std::vector<std::string>* secrets,
                        std::string* error) {
  out->clear();
  std::size_t at = 0;
  // Each round copies the text since the last placeholder and then the placeholder's value; `at`
  // then moves past the closing braces.
  for (std::size_t open; (open = text.find("{{", at)) != std::string::npos;) {
    std::size_t close = text.find("}}", open + 2);
    int line = 1;
    // The line number counts the newlines before the opening braces, starting from 1.
    for (std::size_t i = 0; i < open; ++i) line += text[i] == '\n';
    // A placeholder must close on its own line, so a newline before the first closing braces, or
    // no closing braces at all, is refused.
    if (close == std::string::npos || text.find('\n', open) < close) {
      *error = "line " + std::to_string(line) + ": a placeholder opened with {{ is not closed on its line";
      return false;
    }
    std::string value;
    if (!Expand(text.substr(open + 2, close - open - 2), &value, error)) {
      *error = "line " + std::to_string(line) + ": " + *error;
      return false;
    }
    out->append(text, at, open - at);
    out->append(value);
    // Only hex values go to the caller to keep out of messages; text values and markers are not
    // added.
    if (text.compare(open + 2, 4, "hex:") == 0) secrets->push_back(value);  // a stored password
    at = close + 2;
  }
  // The rest after the last placeholder, or the whole text when there was none.
  out->append(text, at, std::string::npos);
  return true;
}

}  // namespace schemora
