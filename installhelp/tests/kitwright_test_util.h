// Helpers shared by kitwright's tests: registry values set through the
// stand-in and the expected form of the library's own log lines.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "win/registry.h"
#include "win/text.h"

namespace kwtest {

// The clock every test fixes: 5 March 2031, 17:04.
inline constexpr char kStamp[] = "05/03/31 17:04";

// Sets a value with exactly these bytes, creating the key.
inline void SetValue(win::HKEY root, const std::string& key, const std::string& name,
                     win::DWORD type, const std::vector<win::BYTE>& bytes) {
  win::HKEY handle = nullptr;
  ASSERT_EQ(win::RegCreateKeyExW(root, win::W(key).c_str(), 0, nullptr, 0, win::KEY_ALL_ACCESS,
                                 nullptr, &handle, nullptr),
            0);
  EXPECT_EQ(win::RegSetValueExW(handle, win::W(name).c_str(), 0, type, bytes.data(),
                                win::DWORD(bytes.size())),
            0);
  win::RegCloseKey(handle);
}

// The UTF-16LE bytes of a REG_SZ value, terminator included.
inline std::vector<win::BYTE> SzBytes(const std::string& latin1) {
  std::vector<win::BYTE> bytes;
  for (unsigned char c : latin1) {
    bytes.push_back(c);
    bytes.push_back(0);
  }
  bytes.insert(bytes.end(), {0, 0});
  return bytes;
}

inline void SetString(const std::string& key, const std::string& name, const std::string& value) {
  SetValue(HKEY_LOCAL_MACHINE, key, name, win::REG_SZ, SzBytes(value));
}

// Type and bytes of a value, or code != 0.
struct StoredValue {
  win::LONG code = 0;
  win::DWORD type = 0;
  std::vector<win::BYTE> bytes;
};

inline StoredValue ReadValue(win::HKEY root, const std::string& key, const std::string& name) {
  StoredValue out;
  win::HKEY handle = nullptr;
  out.code = win::RegOpenKeyExW(root, win::W(key).c_str(), 0, win::KEY_READ, &handle);
  if (out.code != 0) return out;
  win::DWORD size = 0;
  out.code = win::RegQueryValueExW(handle, win::W(name).c_str(), nullptr, &out.type, nullptr, &size);
  if (out.code == 0) {
    out.bytes.resize(size);
    out.code = win::RegQueryValueExW(handle, win::W(name).c_str(), nullptr, &out.type,
                                     out.bytes.data(), &size);
  }
  win::RegCloseKey(handle);
  return out;
}

// A line of the library itself: tag "kitwright", audience DESIGNER.
inline std::string Line(const std::string& severity, const std::string& message) {
  return std::string(kStamp) + " | " + severity + " || kitwright | " + message + " || DESIGNER";
}

}  // namespace kwtest
