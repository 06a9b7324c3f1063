// The ODBC headers for the class library, after the stand-in's (their
// macros would otherwise rename the stand-in's types).
#pragma once
#include "win/text.h"

#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

#include <string>
#include <vector>

namespace classlib::odbc {

inline std::vector<SQLWCHAR> Wide(const std::u16string& text) {
  std::vector<SQLWCHAR> out(text.begin(), text.end());
  out.push_back(0);
  return out;
}

inline std::u16string FromWide(const SQLWCHAR* text, std::size_t length) {
  return std::u16string(reinterpret_cast<const char16_t*>(text), length);
}

}  // namespace classlib::odbc
