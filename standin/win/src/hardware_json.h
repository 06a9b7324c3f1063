// Internal to svwin: reading hardware.json with errors that name the field.
// Stand-ins that add a section parse it in their own source file with these.
#pragma once
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>

#include "win/types.h"

namespace win::hw {

using json = nlohmann::json;

// "hardware.json: <path>: <what is wrong>"
class FieldError : public std::runtime_error {
 public:
  FieldError(const std::string& path, const std::string& what);
};

// The machine's description; an empty object when the file is missing.
// Throws FieldError when it is no JSON object.
json LoadHardwareJson();
json ParseHardwareJson(const std::string& text);
// Writes the description back whole (through a temporary file and a rename,
// so a reader sees the old or the new one); false when it cannot be written.
bool StoreHardwareJson(const json& description);

// Paths: Member("drives", "D:\\") -> drives."D:\", Index("volumes", 1) -> volumes[1].
std::string Member(const std::string& path, const std::string& name);
std::string Index(const std::string& path, std::size_t index);

const json& RequireObject(const json& value, const std::string& path);
const json& RequireArray(const json& value, const std::string& path);
// Refuses members other than the allowed ones.
void OnlyFields(const json& object, const std::string& path, std::initializer_list<const char*> allowed);

// Typed members of an object; a missing optional member gives the default.
ULONGLONG Unsigned(const json& object, const std::string& path, const char* field, bool required,
                   ULONGLONG fallback = 0, ULONGLONG maximum = ~0ull);
LONG Signed32(const json& value, const std::string& path);
std::u16string Text(const json& object, const std::string& path, const char* field, bool required,
                    std::size_t maxChars);
bool Flag(const json& object, const std::string& path, const char* field, bool fallback);

}  // namespace win::hw
