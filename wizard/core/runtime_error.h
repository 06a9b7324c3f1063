// A run-time error of the wizard: a number and a description, raised where a
// library or one of its entry points cannot be bound (and by anything else
// that fails unexpectedly). Steps with an unexpected-error path catch it;
// elsewhere it ends the program after an error box.
#pragma once
#include <cstdint>
#include <exception>
#include <string>

namespace readystep {

class RuntimeError : public std::exception {
 public:
  RuntimeError(std::int32_t number, std::u16string description)
      : number_(number), description_(std::move(description)) {}
  std::int32_t Number() const { return number_; }
  const std::u16string& Description() const { return description_; }
  const char* what() const noexcept override { return "readystep run-time error"; }

 private:
  std::int32_t number_;
  std::u16string description_;
};

// Error numbers of the binding failures.
constexpr std::int32_t kErrorLibraryNotFound = 53;
constexpr std::int32_t kErrorEntryNotFound = 453;
// A program the wizard starts that cannot be found (the number of a file not found).
constexpr std::int32_t kErrorFileNotFound = 53;
// Anything else that failed unexpectedly inside the wizard.
constexpr std::int32_t kErrorInternal = 51;

}  // namespace readystep
