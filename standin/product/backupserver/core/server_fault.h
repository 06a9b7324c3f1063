// How the backup server fails: a ServerFault carries the HRESULT a method
// answers and the description it leaves as the thread's error info. The
// codes of its own are FACILITY_ITF codes 0x80040201 and up.
#pragma once
#include <stdexcept>
#include <string>

#include "win/com.h"

namespace backupserver {

inline constexpr win::HRESULT BR_E_NOT_INITIALIZED = win::MakeHResult(0x80040201);
inline constexpr win::HRESULT BR_E_NO_SUCH_DEVICE = win::MakeHResult(0x80040202);
inline constexpr win::HRESULT BR_E_DEVICE_EXISTS = win::MakeHResult(0x80040203);
inline constexpr win::HRESULT BR_E_BAD_DEVICE = win::MakeHResult(0x80040204);
inline constexpr win::HRESULT BR_E_DEVICE_NOT_READY = win::MakeHResult(0x80040205);
inline constexpr win::HRESULT BR_E_NO_SUCH_SPECIFICATION = win::MakeHResult(0x80040206);
inline constexpr win::HRESULT BR_E_NO_SUCH_BACKUP = win::MakeHResult(0x80040207);
inline constexpr win::HRESULT BR_E_BUSY = win::MakeHResult(0x80040208);
inline constexpr win::HRESULT BR_E_TAPE_NOT_EMPTY = win::MakeHResult(0x80040209);
inline constexpr win::HRESULT BR_E_WORKER = win::MakeHResult(0x8004020A);
inline constexpr win::HRESULT BR_E_CONFIGURATION = win::MakeHResult(0x8004020B);

class ServerFault : public std::runtime_error {
 public:
  ServerFault(win::HRESULT hr, std::u16string description);
  win::HRESULT Result() const { return hr_; }
  const std::u16string& Description() const { return description_; }

 private:
  win::HRESULT hr_;
  std::u16string description_;
};

[[noreturn]] void Fail(win::HRESULT hr, const std::u16string& description);

}  // namespace backupserver
