// The class library's database exception: what a failed ODBC call left.
#pragma once
#include <exception>
#include <string>

#include "classlib/object.h"

namespace classlib {

class SV_CLASS_API DatabaseException : public ObjectBase, public std::exception {
  CLASSLIB_DECLARE_RUNTIME(DatabaseException)
 public:
  DatabaseException(short returnCode, std::string sqlstate, long nativeError,
                    std::u16string origin, std::u16string message);

  // The ODBC return code of the failed call (-1 for SQL_ERROR).
  short ReturnCode() const { return returnCode_; }
  const std::string& SqlState() const { return sqlstate_; }
  long NativeError() const { return nativeError_; }
  // "State:<sqlstate>,Native:<code>,Origin:<the message's [..] prefixes>"
  const std::u16string& StateNativeOrigin() const { return stateNativeOrigin_; }
  // The driver's message without its origin prefixes.
  const std::u16string& ErrorMessage() const { return message_; }
  void Dump(DumpContext& dc) const override;
  // The state, native code, origin and message as UTF-8.
  const char* what() const noexcept override { return what_.c_str(); }

 private:
  std::string what_;
  short returnCode_;
  std::string sqlstate_;
  long nativeError_;
  std::u16string stateNativeOrigin_;
  std::u16string message_;
};

// Builds the exception from the first diagnostic of a handle.
SV_CLASS_API DatabaseException ExceptionFromHandle(short returnCode, short handleType, void* handle);

}  // namespace classlib
