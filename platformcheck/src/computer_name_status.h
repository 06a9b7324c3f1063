// The computer's configured name and the database engine's names built from
// it, shared by the computer-name check and the resynchronisation.
#pragma once
#include <cstdint>
#include <string>

namespace vettora {

// HKLM "SYSTEM\CurrentControlSet\Control\ComputerName\ComputerName" value
// "ComputerName", read into 126 bytes. Answers 0, 10000 or 10001.
std::int32_t ReadComputerName(std::u16string& name);

// E: the engine name, "<N>_SQLANY".
std::u16string EngineName(const std::u16string& computerName);
// S: the engine's service name, "ASANYs_<N>_SQLANY".
std::u16string EngineServiceName(const std::u16string& computerName);

}  // namespace vettora
