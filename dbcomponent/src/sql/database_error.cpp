/*
 * Joins a database exception's state, native-error and origin text to its message, each first
 * stripped of trailing spaces, tabs and line breaks.
 */
#include "database_error.h"

namespace schemora {

namespace {

std::u16string TrimEnd(std::u16string text) {
  while (!text.empty() && (text.back() == u' ' || text.back() == u'\t' || text.back() == u'\r' || text.back() == u'\n'))
    text.pop_back();
  return text;
}

}  // namespace

std::u16string DatabaseErrorText(const classlib::DatabaseException& e) {
  return TrimEnd(e.StateNativeOrigin()) + TrimEnd(e.ErrorMessage());
}

}  // namespace schemora
