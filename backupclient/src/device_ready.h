// CheckDeviceReady: the named device got from the server into the kept
// record of the interface in use and readied, for the calling export's next
// server call. Answers 0 (the record stays kept), 400 (both kept records
// freed again, the message in the buffer).
#pragma once
#include <cstdint>

namespace rescuvault {

std::int32_t CheckDeviceReady(const char16_t* deviceName, char16_t* message) noexcept;

}  // namespace rescuvault
