// The one place where the component's exports meet their callers: nothing
// throws across extern "C". Every export runs its body through Boundary,
// which answers the body's result, or SCHEMORA_FAILED with an "E" line when
// the body lets an exception out (std::bad_alloc included). An export with a
// message buffer gets the same line in its buffer, so that the caller shows
// this failure and not an earlier text.
#pragma once
#include <exception>
#include <new>

#include "message_buffer.h"
#include "schemora/codes.h"

namespace schemora {

// Logs what escaped the export (and writes it into `message` when given); never throws.
void ReportEscaped(const char* exportName, const char* source, const char* what,
                   MessageBuffer* message = nullptr) noexcept;

template <typename Body>
int Boundary(const char* exportName, const char* source, MessageBuffer* message, Body&& body) noexcept {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    ReportEscaped(exportName, source, "out of memory", message);
  } catch (const std::exception& e) {
    ReportEscaped(exportName, source, e.what(), message);
  } catch (...) {
    ReportEscaped(exportName, source, "an unknown exception", message);
  }
  return SCHEMORA_FAILED;
}

template <typename Body>
int Boundary(const char* exportName, const char* source, Body&& body) noexcept {
  return Boundary(exportName, source, nullptr, static_cast<Body&&>(body));
}

}  // namespace schemora
