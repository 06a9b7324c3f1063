// The dependency interface, DmiDep..., at its export ordinals. An install
// driver opens a session, installs the MIFs of the components it offers,
// asks for actions, marks each action as started and completed, and ends
// the session; the software-release pre-check opens a session, looks its
// product up and walks the "patched by" dependencies.
//
// Every function answers 0 or a code (requisor/codes.h); none throws: an
// exception inside answers 0x42FF (the lookup answers null), and a null
// where a function needs an object answers 514 (DMI_BAD_ARGUMENT). One
// engine state serves the process, from one thread.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "requisor/component.h"
#include "sv_export.h"

class CDmiSession;

// A location of a component's files, for the mark functions.
struct SWLocation {
  std::uint32_t number;
  std::u16string path;
};
using SWLocationList = std::vector<SWLocation>;

// The outcome of an action (DmiDepMarkActionCompleted).
enum : int {
  SW_OUTCOME_DONE = 1,
  SW_OUTCOME_NOTHING_CHANGED = 2,
  SW_OUTCOME_FAILED = 3,
};

// 10: opens the engine's session and loads every installed or failed
// software component; components that are neither are removed from the
// inventory. The MIF backup folder is created.
SV_API std::uint32_t WINAPI DmiDepInitialiseSession();
// 20: installs a copy of the MIF (kept in the backup folder); component and
// id of the new component, or of the equal version already known.
SV_API std::uint32_t WINAPI DmiDepInstallMIF(const char16_t* mifPath, CSWComponent** component,
                                             std::uint32_t* componentId, int capabilityMask,
                                             int priority);
// 30: installs a MIF of another language for a component.
SV_API std::uint32_t WINAPI DmiDepAddLanguage(const char16_t* mifPath, std::uint32_t componentId);
// 40: the version of the product equal to version, or null.
SV_API CSWComponent* WINAPI DmiDepLookupComponent(const char16_t* manufacturer,
                                                  const char16_t* product, const char16_t* version);
// 50: clears every action and rebuilds the dependencies from the inventory.
SV_API std::uint32_t WINAPI DmiDepInitialiseRequest();
// 60: resolves and orders the actions set on the requested components. The
// two new lists are the caller's to delete (not their components).
SV_API std::uint32_t WINAPI DmiDepRequestActions(CSWComponentList* request,
                                                 CSWComponentList** actions,
                                                 CSWComponentList** errors);
// 70, 80: record an action's start and its outcome (SW_OUTCOME_...) in the
// inventory.
SV_API std::uint32_t WINAPI DmiDepMarkActionStarted(CSWComponent* component,
                                                    const SWLocationList* locations);
SV_API std::uint32_t WINAPI DmiDepMarkActionCompleted(CSWComponent* component, int outcome,
                                                      const SWLocationList* locations);
// 90: removes the components that are neither installed nor failed, frees
// every component and closes the session.
SV_API std::uint32_t WINAPI DmiDepTerminateSession();
// 100: appends every suite the engine knows.
SV_API std::uint32_t WINAPI DmiDepAllSuites(CSWComponentList* suites);
// 110: the engine's inventory session.
SV_API std::uint32_t WINAPI DmiDepGetSessionObj(CDmiSession** session);
