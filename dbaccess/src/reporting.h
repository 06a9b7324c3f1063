// How the library tells of failures: events through the product's event
// reporting, debug prints through the service manager's debug print (and
// standard error), and plain prints to standard output or error.
//
// Every text that leaves the library passes through here, so a password
// being worked with (SecretScope) is blotted out of all of them, whatever
// a driver's message may echo.
#pragma once
#include <cstdio>
#include <string>
#include <vector>

namespace tabulor {

// Reports event `id` with a detail number, the number at byte 16 of the
// parameter record and the text at byte 24 (may be null); true when reported.
bool ReportEvent(unsigned id, int detail, int number, const char16_t* text);

// Formats (Windows printf rules, UTF-16) and debug-prints, as VXdb_DebugPrintf.
void DebugPrint(const char16_t* format, ...);
void VDebugPrint(const char16_t* format, va_list args);

// Formats and prints to standard output or standard error (UTF-8).
void PrintOut(const char16_t* format, ...);
void PrintErr(const char16_t* format, ...);

// While one lives, its texts are blotted out of every event, debug print and
// print this thread makes. Scopes nest.
class SecretScope {
 public:
  explicit SecretScope(std::vector<std::u16string> secrets);
  ~SecretScope();
  SecretScope(const SecretScope&) = delete;
  SecretScope& operator=(const SecretScope&) = delete;
};

// The text with every secret of the live scopes replaced by asterisks.
std::u16string Redacted(std::u16string text);

// Heap memory for the library's own buffers, failing as the heap may (the
// fault hook's "HeapAlloc"). Null on failure.
void* HeapAllocate(std::size_t bytes);
void HeapFree(void* block);

}  // namespace tabulor
