// The interface of the in-process test server libcomtestserver.so, which the
// COM tests activate through the registry like any server.
#pragma once
#include "win/com.h"

namespace comtest {

// ProgID "SvTest.Counter", CLSID {6B1C3B2A-8F0E-4C55-9B1D-0A1B2C3D4E5F}.
inline constexpr win::CLSID kCounterClsid = {0x6B1C3B2A, 0x8F0E, 0x4C55, {0x9B, 0x1D, 0x0A, 0x1B, 0x2C, 0x3D, 0x4E, 0x5F}};
// ICounter {0E9A4C1D-2B3F-4A5E-8C7D-6F5E4D3C2B1A}
inline constexpr win::IID kCounterIid = {0x0E9A4C1D, 0x2B3F, 0x4A5E, {0x8C, 0x7D, 0x6F, 0x5E, 0x4D, 0x3C, 0x2B, 0x1A}};

struct ICounter;
struct ICounterVtbl {
  win::HRESULT (*QueryInterface)(ICounter* self, const win::IID& iid, void** object);
  win::ULONG (*AddRef)(ICounter* self);
  win::ULONG (*Release)(ICounter* self);
  // The next number, from 1.
  win::HRESULT (*Next)(ICounter* self, win::ULONG* value);
  // Fails with E_FAIL and leaves error info with the description.
  win::HRESULT (*Fail)(ICounter* self, const char16_t* description);
};
struct ICounter {
  const ICounterVtbl* lpVtbl;
};

}  // namespace comtest
