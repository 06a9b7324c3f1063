// Action resolution: from the actions the caller requested, every component
// version of the engine is decided present or not present along the
// dependency relations; requirements with several possible dependees wait
// in the pending queue until a pass settles them; contradictions and
// ambiguity are errors; the decisions finally become actions with their
// upgrade partners. Every refusal names its code and one reason text.
#pragma once
#include <cstdint>

#include "requisor/component.h"

namespace requisor {

// The reason texts a forced presence or an error records.
inline constexpr const char16_t* kReasonRequest = u"setup program request";
inline constexpr const char16_t* kReasonUnique = u"unique dependee";
inline constexpr const char16_t* kReasonNoDependees = u"no dependees available";
inline constexpr const char16_t* kReasonSameVersion = u"same version as";
inline constexpr const char16_t* kReasonConflicts = u"conflicts with";
inline constexpr const char16_t* kReasonSubcomponent = u"subcomponent present";
inline constexpr const char16_t* kReasonSuiteGone = u"suite not present";
inline constexpr const char16_t* kReasonBaseGone = u"base not present";
inline constexpr const char16_t* kReasonAmbiguous = u"ambiguous dependency";
inline constexpr const char16_t* kReasonLoop = u"unbreakable loop";

// Resolves the request into the action list (components in the order they
// were forced, then only those with an action) and the error list; then
// orders the actions. The first nonzero code.
std::uint32_t ResolveRequest(const CSWComponentList& request, CSWComponentList* actions,
                             CSWComponentList* errors);

// A requirement of a component that must be present.
std::uint32_t ResolveRequirement(CSWComponentList* actions, CSWComponentList* errors,
                                 CSWComponent* component, CSWDependency* dependency);
// The components needing one that was just forced not present.
std::uint32_t RecheckDependents(CSWComponentList* actions, CSWComponentList* errors,
                                CSWComponent* component, CSWDependency* neededBy);

}  // namespace requisor
