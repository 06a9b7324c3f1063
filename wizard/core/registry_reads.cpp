// The wizard's own registry reads through the platform.
#include <vector>

#include "text_helpers.h"
#include "user_settings.h"
#include "win/registry.h"
#include "wizard.h"

namespace readystep {
namespace {

// A string value read as UTF-16; empty when the key or value cannot be read.
std::u16string ReadWideString(win::HKEY root, const std::u16string& keyPath, const std::u16string& valueName) {
  win::HKEY key = nullptr;
  if (win::RegOpenKeyExW(root, keyPath.c_str(), 0, win::KEY_QUERY_VALUE, &key) != 0) return {};
  std::u16string text;
  win::DWORD type = 0;
  win::DWORD size = 0;
  // The first query asks only for the byte size. An empty value skips the read, and the function
  // returns empty text.
  if (win::RegQueryValueExW(key, valueName.c_str(), nullptr, &type, nullptr, &size) == 0 && size > 0) {
    std::vector<win::BYTE> data(size);
    if (win::RegQueryValueExW(key, valueName.c_str(), nullptr, &type, data.data(), &size) == 0)
      text = BufferToText(data.data(), size);
  }
  // The key is closed whether or not either query succeeded.
  win::RegCloseKey(key);
  return text;
}

}  // namespace

win::LONG Wizard::ReadRegistryString(win::HKEY root, const char* keyPath, const char* valueName, std::string& text) {
  win::HKEY key = nullptr;
  const win::LONG opened = win::RegOpenKeyExA(root, keyPath, 0, win::KEY_QUERY_VALUE, &key);
  if (opened != 0) {
    LogError(u"Cannot open registry key due to Windows error " + Decimal(opened));
    return opened;
  }
  char buffer[256];
  win::DWORD size = sizeof buffer;  // a value of more than 255 characters does not fit
  win::DWORD type = 0;
  const win::LONG read =
      win::RegQueryValueExA(key, valueName, nullptr, &type, reinterpret_cast<win::BYTE*>(buffer), &size);
  win::RegCloseKey(key);
  // A failed read goes back to the caller without a log line, unlike a failed open.
  if (read != 0) return read;
  // size counts the terminator; a value stored without one keeps all its characters.
  text.assign(buffer, TextLengthToNul(buffer, size));
  return 0;
}

std::u16string ReadUserSetting(const std::u16string& application, const std::u16string& section,
                               const std::u16string& key) {
  return ReadWideString(HKEY_CURRENT_USER, u"Software\\Program Settings\\" + application + u"\\" + section, key);
}

const std::u16string& Wizard::GetDefaultBrowser() {
  // The lookup runs once and is cached in browser_, even when it gives empty text, so a later
  // registry change is not seen.
  if (!browser_) browser_ = BrowserFromCommand(ReadWideString(HKEY_CLASSES_ROOT, u"http\\shell\\open\\command", u""));
  return *browser_;
}

std::u16string BrowserFromCommand(std::u16string_view command) {
  // A quoted command yields the text between the first two quotes: "C:\Apps\web.exe" -url %1 gives
  // C:\Apps\web.exe. An unclosed quote falls through to the unquoted rule.
  if (!command.empty() && command.front() == u'"') {
    const std::size_t close = command.find(u'"', 1);
    if (close != std::u16string_view::npos) return std::u16string(command.substr(1, close - 1));
  }
  // Unquoted, the program ends at the first blank after the last backslash: C:\Apps\web.exe %1
  // gives C:\Apps\web.exe. With no backslash, or no blank after it, the whole command is returned.
  const std::size_t backslash = command.rfind(u'\\');
  if (backslash == std::u16string_view::npos) return std::u16string(command);
  const std::size_t blank = command.find(u' ', backslash);
  if (blank == std::u16string_view::npos) return std::u16string(command);
  return std::u16string(command.substr(0, blank));
}

}  // namespace readystep
