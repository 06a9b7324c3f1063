/*
 * Holds the one engine every requisor call shares, plus helpers over its maps: product keys,
 * version lookup and install flags. Components enter through Add into both the id map and their
 * product's version list, and ClearComponents deletes each of them once. Product keys join
 * manufacturer and product with a slash and are upper-cased, so every lookup ignores case.
 */
#include "engine.h"

#include <set>

#include "win/nls.h"

namespace requisor {

Engine& TheEngine() {
  // Never destroyed: its session must not unregister from a provider that
  // the process has already torn down at exit.
  static Engine* engine = new Engine;
  return *engine;
}

void Engine::ClearComponents() {
  // A component can sit in both maps, so they are gathered into a set first and each one is
  // deleted once; the maps are emptied before deleting so no entry is left pointing at freed
  // memory.
  std::set<CSWComponent*> owned;
  for (auto& [id, component] : componentIds) owned.insert(component);
  for (auto& [key, versions] : products) owned.insert(versions.begin(), versions.end());
  componentIds.clear();
  products.clear();
  // savedMarks is keyed by component pointers, so it must be emptied along with the components.
  savedMarks.clear();
  for (CSWComponent* component : owned) delete component;
}

void Engine::Add(CSWComponent* component) {
  // A second component with the same id replaces the id entry, but both stay in the product's
  // version list.
  componentIds[component->ComponentID()] = component;
  products[MakeProductKey(*component)].push_back(component);
}

CSWComponentList* Engine::Versions(const std::u16string& productKey) {
  auto at = products.find(productKey);
  return at == products.end() ? nullptr : &at->second;
}

std::u16string MakeProductKeyFromNames(const std::u16string& manufacturer,
                                       const std::u16string& product) {
  // For example "abc" and "Tool" give "ABC/TOOL".
  return win::UpperCase(manufacturer + u"/" + product);
}

std::u16string MakeProductKey(const CSWComponent& component) {
  return MakeProductKeyFromNames(component.Manufacturer(), component.Product());
}

std::u16string LookupProductKey(const std::u16string& manufacturer, const std::u16string& product) {
  // A manufacturer equal to the short maker name, ignoring case, is swapped for the long name
  // before the key is built.
  return MakeProductKeyFromNames(
      win::EqualNoCase(manufacturer, u"Orvane") ? u"Orvane Networks" : manufacturer, product);
}

InstallFlags FlagsOf(const CSWComponent* component) {
  InstallFlags f;
  // A null component, or one with no DMI object such as a placeholder, gets all-zero flags, as
  // does one whose session has no install info group.
  if (component == nullptr || component->DmiSWComponent() == nullptr) return f;
  if (CDmiSWInstallInfoGroup* info =
          TheEngine().session.InstallInfoGrp(component->DmiSWComponent()))
    f = {info->IsInstalled(),     info->InstallFailed(),   info->UpgradeFromFailed(),
         info->UpgradeToFailed(), info->UninstallFailed(), info->PatchFailed()};
  return f;
}

CSWComponent* FindSameVersion(const std::u16string& productKey, const CSWVersion& version,
                              Placeholders placeholders) {
  if (CSWComponentList* versions = TheEngine().Versions(productKey))
    for (CSWComponent* c : *versions)
      if (c->Version() == version && !(placeholders == Placeholders::kSkipped && c->IsDummy()))
        return c;
  return nullptr;
}

}  // namespace requisor
