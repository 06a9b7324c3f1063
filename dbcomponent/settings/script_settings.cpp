#include "script_settings.h"

#include <cctype>
#include <optional>

#include "win/crypto.h"
#include "win/last_error.h"
#include "win/secrets.h"
#include "win/text.h"

namespace schemora {

namespace {

const ScriptSetting* FindSetting(const std::string& name) {
  for (const auto& s : kScriptSettings)
    if (name == s.name) return &s;
  return nullptr;
}

bool ReadSetting(const ScriptSetting& setting, std::string* value, std::string* error) {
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
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
  return out;
}

bool IsBinaryLiteral(const std::string& text) {
  if (text.size() < 4 || text.size() % 2 || text[0] != '0' || (text[1] != 'x' && text[1] != 'X')) return false;
  for (std::size_t i = 2; i < text.size(); ++i)
    if (!std::isxdigit(static_cast<unsigned char>(text[i]))) return false;
  return true;
}

std::string Doubled(const std::string& text) {
  std::string out;
  for (char c : text) out += c == '\'' ? std::string("''") : std::string(1, c);
  return out;
}

// The value one placeholder ("kind:name") stands for.
bool Expand(const std::string& placeholder, std::string* value, std::string* error) {
  std::size_t colon = placeholder.find(':');
  std::string kind = placeholder.substr(0, colon);
  std::string name = colon == std::string::npos ? "" : placeholder.substr(colon + 1);
  if (kind == "marker") {
    const char* marker = name == "40" ? kEncryptionLevel40Marker : name == "128" ? kEncryptionLevel128Marker : nullptr;
    std::string phrase, cipher;
    if (!marker) {
      *error = "the encryption level " + name + " is neither 40 nor 128";
      return false;
    }
    if (!ReadSetting(kCredentialPassPhrase, &phrase, error) || !EncryptAtLevel40(phrase, marker, &cipher, error))
      return false;
    *value = Hex(cipher);
    return true;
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

struct CryptHandles {
  win::HCRYPTPROV provider = 0;
  win::HCRYPTHASH hash = 0;
  win::HCRYPTKEY key = 0;
  ~CryptHandles() {
    if (key) win::CryptDestroyKey(key);
    if (hash) win::CryptDestroyHash(hash);
    if (provider) win::CryptReleaseContext(provider, 0);
  }
};

}  // namespace

bool EncryptAtLevel40(const std::string& passPhrase, const std::string& plain, std::string* cipher,
                      std::string* error) {
  CryptHandles h;
  std::string data = plain;
  win::DWORD length = static_cast<win::DWORD>(data.size());
  bool ok = win::CryptAcquireContextA(&h.provider, nullptr, win::MS_DEF_PROV_A, win::PROV_RSA_FULL,
                                      win::CRYPT_VERIFYCONTEXT) &&
            win::CryptCreateHash(h.provider, win::CALG_MD5, 0, 0, &h.hash) &&
            win::CryptHashData(h.hash, reinterpret_cast<const win::BYTE*>(passPhrase.data()),
                               static_cast<win::DWORD>(passPhrase.size()), 0) &&
            win::CryptDeriveKey(h.provider, win::CALG_RC4, h.hash, 0, &h.key) &&
            win::CryptEncrypt(h.key, 0, win::TRUE, 0, reinterpret_cast<win::BYTE*>(data.data()), &length,
                              length);
  if (!ok) {
    *error = "the encryption level cannot be encrypted (error " + std::to_string(win::GetLastError()) + ")";
    return false;
  }
  *cipher = data.substr(0, length);
  return true;
}

bool FillScriptSettings(const std::string& text, std::string* out, std::vector<std::string>* secrets,
                        std::string* error) {
  out->clear();
  std::size_t at = 0;
  for (std::size_t open; (open = text.find("{{", at)) != std::string::npos;) {
    std::size_t close = text.find("}}", open + 2);
    int line = 1;
    for (std::size_t i = 0; i < open; ++i) line += text[i] == '\n';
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
    if (text.compare(open + 2, 4, "hex:") == 0) secrets->push_back(value);  // a stored password
    at = close + 2;
  }
  out->append(text, at, std::string::npos);
  return true;
}

}  // namespace schemora
