// The one place where the component's exports meet their callers: nothing
// throws across extern "C". Every export runs its body through Boundary,
// which answers the body's result, or SCHEMORA_FAILED with an "E" line when
// the body lets an exception out (std::bad_alloc included).
#pragma once
#include <exception>
#include <new>

#include "schemora/codes.h"

namespace schemora {

// Logs what escaped the export; never throws.
void ReportEscaped(const char* exportName, const char* source, const char* what) noexcept;

template <typename Body>
int Boundary(const char* exportName, const char* source, Body&& body) noexcept {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    ReportEscaped(exportName, source, "out of memory");
  } catch (const std::exception& e) {
    ReportEscaped(exportName, source, e.what());
  } catch (...) {
    ReportEscaped(exportName, source, "an unknown exception");
  }
  return SCHEMORA_FAILED;
}

}  // namespace schemora
