/*
 * Sends the library's texts out as events, debug prints or plain prints, each first passed through
 * Redacted. SecretScope pushes a list of secrets onto a per-thread stack that Redacted reads. Its
 * destructor zeroes and pops that list and frees the stack when it empties, so scopes must end in
 * the reverse order of their creation.
 */
#include "reporting.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "tabulor.h"
#include "vxflt.h"
#include "vxsm.h"
#include "win/fault.h"
#include "win/format.h"
#include "win/text.h"

namespace tabulor {
namespace {

constexpr int kEventSource = 1401;
constexpr std::size_t kDebugBufferBytes = 4096;
constexpr std::size_t kFormatterLimit = 1024;  // characters the platform formatter writes

thread_local std::vector<std::vector<std::u16string>>* secretScopes = nullptr;

void Print(std::FILE* stream, const char16_t* format, va_list args) {
  std::string text = win::ToUtf8(Redacted(win::VFormatW(format, args)));
  std::fputs(text.c_str(), stream);
  std::fflush(stream);
}

}  // namespace

SecretScope::SecretScope(std::vector<std::u16string> secrets) {
  if (!secretScopes) secretScopes = new std::vector<std::vector<std::u16string>>;
  secretScopes->push_back(std::move(secrets));
}

SecretScope::~SecretScope() {
  // Secrets are zeroed in place before the list is dropped, so their text does not linger in freed
  // memory.
  for (auto& secret : secretScopes->back()) std::fill(secret.begin(), secret.end(), u'\0');
  secretScopes->pop_back();
  if (secretScopes->empty()) {
    delete secretScopes;
    secretScopes = nullptr;
  }
}

std::u16string Redacted(std::u16string text) {
  if (!secretScopes) return text;
  for (const auto& scope : *secretScopes) {
    for (const auto& secret : scope) {
      if (secret.empty()) continue;
      // Each occurrence becomes eight asterisks whatever the secret's length, so neither its text
      // nor its size shows.
      for (auto at = text.find(secret); at != std::u16string::npos; at = text.find(secret, at))
        text.replace(at, secret.size(), u"********");
    }
  }
  return text;
}

void* HeapAllocate(std::size_t bytes) {
  // When the fault hook reports HeapAlloc as failing, null comes back without allocating.
  if (win::fault::Check("HeapAlloc")) return nullptr;
  return std::malloc(bytes);
}

void HeapFree(void* block) { std::free(block); }

bool ReportEvent(unsigned id, int detail, int number, const char16_t* text) {
  unsigned char block[VXFLT_BLOCK_SIZE] = {};
  VXfltParm parm;
  VXflt_DfltParm(&parm);
  parm.number = number;
  std::u16string shown = text ? Redacted(text) : std::u16string();
  // parm.text points into shown, which must outlive the VXflt_ReportEvent call.
  parm.text = text ? shown.c_str() : nullptr;
  return VXflt_ReportEvent(kEventSource, block, 1, 1, id, 1, detail, &parm) == 0;
}

void VDebugPrint(const char16_t* format, va_list args) {
  auto* buffer = static_cast<char16_t*>(HeapAllocate(kDebugBufferBytes));
  if (!buffer) return;
  std::u16string text = Redacted(win::VFormatW(format, args));
  // Cut to 1024 characters, the text and its terminator take at most 2050 bytes, which fits the
  // 4096-byte buffer.
  if (text.size() > kFormatterLimit) text.resize(kFormatterLimit);
  std::memcpy(buffer, text.c_str(), (text.size() + 1) * sizeof(char16_t));
  VXsm_DebugPrintf(u"tabulor.dll", 132, 131, u"%s", buffer);
  std::fputs(win::ToUtf8(buffer).c_str(), stderr);
  std::fflush(stderr);
  HeapFree(buffer);
}

void DebugPrint(const char16_t* format, ...) {
  va_list args;
  va_start(args, format);
  VDebugPrint(format, args);
  va_end(args);
}

void PrintOut(const char16_t* format, ...) {
  va_list args;
  va_start(args, format);
  Print(stdout, format, args);
  va_end(args);
}

void PrintErr(const char16_t* format, ...) {
  va_list args;
  va_start(args, format);
  Print(stderr, format, args);
  va_end(args);
}

}  // namespace tabulor

SV_API void CDECL_CALL VXdb_DebugPrintf(const char16_t* format, ...) {
  // A null format prints nothing.
  if (!format) return;
  va_list args;
  va_start(args, format);
  tabulor::VDebugPrint(format, args);
  va_end(args);
}
