// Calling conventions and visibility of the deliverables' exports.
// stdcall and cdecl are one convention on x86-64; the macros keep the
// declarations reading as the interface defines them.
#pragma once

#define WINAPI
#define STDCALL
#define CDECL_CALL

#define SV_API extern "C" __attribute__((visibility("default")))
#define SV_CLASS_API __attribute__((visibility("default")))
