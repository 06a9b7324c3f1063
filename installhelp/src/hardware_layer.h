// Internal to kitwright: the hardware layer "vuzor.dll", loaded by name for
// one use and freed again, and the KORD volume table it lists.
#pragma once
#include "vuzor.h"
#include "win/loader.h"

namespace kitwright {

class HardwareLayer {
 public:
  HardwareLayer() : module_(win::LoadLibraryW(u"vuzor.dll")) {}
  ~HardwareLayer() {
    if (module_) win::FreeLibrary(module_);
  }
  HardwareLayer(const HardwareLayer&) = delete;
  HardwareLayer& operator=(const HardwareLayer&) = delete;

  bool loaded() const { return module_ != nullptr; }
  template <typename Proc>
  Proc Entry(const char* name) const {
    return reinterpret_cast<Proc>(win::GetProcAddress(module_, name));
  }

 private:
  win::HMODULE module_;
};

// The bus service the layer needs.
inline constexpr char16_t kBusService[] = u"qbus";

// Fills the zeroed 1448-byte table; false (after logging) when it is not good.
bool GetVolumeTable(VUZOR_VOLUME_TABLE* table);

}  // namespace kitwright
