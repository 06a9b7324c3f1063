/*
 * Turns a request into an ordered list of actions. Every known version first gets presence flags
 * from its state; the requested components are then forced present or absent. Each forcing walks
 * that component's dependencies, forcing others in turn and satisfying what it can, and puts
 * requirements with several possible dependees on the engine's pending queue. The queue is rerun
 * until a pass forces nothing, and anything left is ambiguous. Actions then come from the final
 * presence, no-ops are dropped and SortActions orders the rest, with the engine's changed flag and
 * pending queue shared throughout and reset per request.
 */
#include "resolution.h"

#include <algorithm>

#include "engine.h"
#include "invenkit/groups.h"
#include "ordering.h"
#include "presence.h"

using requisor::TheEngine;

// ---- The component's part -----------------------------------------------------------

std::uint32_t CSWComponent::ClearActionInfo() {
  // Resets everything a resolution sets on the component: presence, dependee, upgrade partners,
  // action and error details.
  m_presence = SW_PRESENCE_UNDECIDED;
  m_dependee = nullptr;
  m_dependency = nullptr;
  m_upgradeComponent = nullptr;
  m_previousComponent = nullptr;
  m_dependReason.clear();
  m_action = SW_ACTION_NONE;
  m_errorStatus = SW_ERROR_NONE;
  m_errorComponent = nullptr;
  m_errorComponentParent = nullptr;
  m_errorDependency = nullptr;
  m_errorReason.clear();
  return 0;
}

std::uint32_t CSWComponent::SetPresenceFlags() {
  if (IsDummy()) {
    m_presence = SW_MAY_BE_NOT_PRESENT;  // a placeholder stays absent
    return 0;
  }
  // The facts about an existing version keep their defaults when the product has none.
  const requisor::InstallFlags own = requisor::FlagsOf(this);
  requisor::PresenceFacts facts;
  facts.present = m_present != 0;
  facts.partlyPresent = m_partlyPresent != 0;
  facts.capable = m_actionsCapable;
  facts.installFailed = own.installFailed;
  facts.uninstallFailed = own.uninstallFailed;
  facts.upgradeFromFailed = own.upgradeFromFailed;
  facts.upgradeToFailed = own.upgradeToFailed;
  if (CSWComponent* existing = FindExistingVersion()) {
    facts.hasExisting = true;
    facts.existingPresent = existing->IsPresent() != 0;
    facts.existingCapable = existing->ActionsCapable();
    facts.existingUpgradeToFailed = requisor::FlagsOf(existing).upgradeToFailed;
    facts.newerThanExisting = m_version > existing->Version();
  }
  m_presence = requisor::PresenceFlags(facts);
  return 0;
}

std::uint32_t CSWComponent::Force(std::int32_t state, CSWComponentList* actions,
                                  CSWComponentList* errors, CSWComponent* dependee,
                                  CSWDependency* dependency, const char16_t* reason) {
  // Forcing the state it already has does nothing, which ends the recursion through
  // CheckDependencies and keeps the component from entering the actions twice.
  if (m_presence == state) return 0;
  // The state must still be allowed. With flags 3, forcing 2 leaves 2; with flags 1, forcing 2
  // gives 1 & 2 = 0 and a contradiction.
  if ((m_presence & state) == 0)
    return FlagError(SW_ERROR_STATE_CONTRADICTION, errors, dependee, dependency, reason);
  // Tells ProcessPendingQueue that this pass forced something, so it runs another pass.
  TheEngine().changed = true;
  m_presence = state;
  m_dependee = dependee;
  m_dependency = dependency;
  m_dependReason = reason ? reason : u"";
  // The component joins the actions before its dependencies are walked, so the dependees it forces
  // come after it in the list.
  actions->push_back(this);
  return CheckDependencies(actions, errors);
}

std::uint32_t CSWComponent::ForcePresent(CSWComponentList* actions, CSWComponentList* errors,
                                         CSWComponent* dependee, CSWDependency* dependency,
                                         const char16_t* reason) {
  return Force(SW_MAY_BE_PRESENT, actions, errors, dependee, dependency, reason);
}

std::uint32_t CSWComponent::ForceNotPresent(CSWComponentList* actions, CSWComponentList* errors,
                                            CSWComponent* dependee, CSWDependency* dependency,
                                            const char16_t* reason) {
  return Force(SW_MAY_BE_NOT_PRESENT, actions, errors, dependee, dependency, reason);
}

namespace {

// Forces every candidate of the dependency; the first nonzero code.
template <class ForceOne>
std::uint32_t ForceEach(CSWDependency* dependency, ForceOne&& force) {
  // Walks a copy, so changes to the dependency's list during forcing do not disturb the loop.
  for (CSWComponent* candidate : CSWComponentList(*dependency->ComponentList()))
    if (std::uint32_t rc = force(candidate); rc != 0) return rc;
  return 0;
}

}  // namespace

std::uint32_t CSWComponent::CheckDependencies(CSWComponentList* actions, CSWComponentList* errors) {
  using namespace requisor;
  const bool present = MustBePresent();
  // Patches are exempt: a forced patch forces no other version absent, and patch versions are
  // never forced absent here.
  if (present && m_subtype != DMI_SWSUBTYPE_PATCH) {
    // Only one version of a product can be present.
    if (CSWComponentList* versions = TheEngine().Versions(requisor::MakeProductKey(*this)))
      for (CSWComponent* other : CSWComponentList(*versions))
        if (other->ComponentID() != m_componentID && other->Subtype() != DMI_SWSUBTYPE_PATCH)
          if (std::uint32_t rc =
                  other->ForceNotPresent(actions, errors, this, nullptr, kReasonSameVersion);
              rc != 0)
            return rc;
  }
  for (CSWDependency* d : CSWDependencyList(*DependencyList())) {
    std::uint32_t rc = 0;
    const SWDependType_t type = d->DependType();
    // Forced present: conflicting candidates go absent, requirements are resolved, the suite it is
    // part of goes present, and edges pointing back at it need nothing more.
    if (present) {
      switch (type) {
        case SW_DEPEND_CONFLICTS:
          rc = ForceEach(d, [&](CSWComponent* c) {
            return c->ForceNotPresent(actions, errors, this, d, kReasonConflicts);
          });
          if (rc == 0) d->IsSatisfied(1);
          break;
        case SW_DEPEND_NEEDS:
        case SW_DEPEND_ONE_OF_SET:
        case SW_DEPEND_PATCHES:
          rc = ResolveRequirement(actions, errors, this, d);
          break;
        case SW_DEPEND_IS_PART_OF:
          rc = ForceEach(d, [&](CSWComponent* c) {
            return c->ForcePresent(actions, errors, this, d, kReasonSubcomponent);
          });
          if (rc == 0) d->IsSatisfied(1);
          break;
        case SW_DEPEND_NEEDED_BY:
        case SW_DEPEND_CONTAINS:
        case SW_DEPEND_PATCHED_BY:
          d->IsSatisfied(1);
          break;
        default:
          break;
      }
    } else {
      // Not forced present: its own requirements no longer matter, its dependents are rechecked,
      // and its members and patches are forced absent.
      switch (type) {
        case SW_DEPEND_CONFLICTS:
        case SW_DEPEND_NEEDS:
        case SW_DEPEND_ONE_OF_SET:
        case SW_DEPEND_PATCHES:
        case SW_DEPEND_IS_PART_OF:
          d->IsSatisfied(1);
          break;
        case SW_DEPEND_NEEDED_BY:
          rc = RecheckDependents(actions, errors, this, d);
          break;
        case SW_DEPEND_CONTAINS:
          rc = ForceEach(d, [&](CSWComponent* c) {
            return c->ForceNotPresent(actions, errors, this, d, kReasonSuiteGone);
          });
          if (rc == 0) d->IsSatisfied(1);
          break;
        case SW_DEPEND_PATCHED_BY:
          rc = ForceEach(d, [&](CSWComponent* c) {
            return c->ForceNotPresent(actions, errors, this, d, kReasonBaseGone);
          });
          break;
        default:
          break;
      }
    }
    // The first nonzero code stops the walk, and states forced before it stay forced.
    if (rc != 0) return rc;
  }
  return 0;
}

std::uint32_t CSWComponent::FlagError(SWCompError_t code, CSWComponentList* errors,
                                      CSWComponent* component, CSWDependency* dependency,
                                      const char16_t* reason) {
  m_errorStatus = code;
  m_errorComponent = component;
  // Without a given component, the dependency's first candidate is recorded, or none when the
  // dependency is empty.
  if (component == nullptr && dependency != nullptr)
    m_errorComponent = dependency->IsEmpty() ? nullptr : dependency->ComponentList()->front();
  m_errorComponentParent = nullptr;
  m_errorDependency = dependency;
  m_errorReason = reason ? reason : u"";
  if (errors != nullptr) errors->push_back(this);
  return code;
}

std::uint32_t CSWComponent::SetActionInfo() {
  m_previousComponent = nullptr;
  m_upgradeComponent = nullptr;
  const bool there = m_present || m_partlyPresent;
  // Forced present: no action when it is already present, an upgrade from the existing version
  // when there is one, else an install.
  if (MustBePresent()) {
    if (m_present) {
      m_action = SW_ACTION_NONE;
    } else if (CSWComponent* existing = FindExistingVersion()) {
      m_previousComponent = existing;
      m_action = SW_ACTION_UPGRADE_TO;
    } else {
      m_action = SW_ACTION_INSTALL;
    }
    return 0;
  }
  // A component that is not forced absent, or is neither present nor partly present, needs no
  // action.
  if (!MustBeNotPresent() || !there) {
    m_action = SW_ACTION_NONE;
    return 0;
  }
  if (requisor::FlagsOf(this).upgradeFromFailed != 0) {
    // An interrupted upgrade away from this version: it is finished towards
    // the version marked as its failed target.
    CSWComponent* existing = FindExistingVersion();
    // This code reaches SetAllActionInfo, which flags it on this component.
    if (existing == nullptr || requisor::FlagsOf(existing).upgradeToFailed == 0)
      return SW_ERROR_UPGRADE_PARTNER;
    // If that target is itself going away, this version is left as it is.
    if (existing->MustBeNotPresent()) {
      m_action = SW_ACTION_NONE;
    } else {
      m_action = SW_ACTION_UPGRADE_FROM;
      m_upgradeComponent = existing;
    }
    return 0;
  }
  // Otherwise a newer version taking its place makes this an upgrade away; without one it is an
  // uninstall.
  if (CSWComponent* next = FindNewVersion()) {
    m_action = SW_ACTION_UPGRADE_FROM;
    m_upgradeComponent = next;
  } else {
    m_action = SW_ACTION_UNINSTALL;
  }
  return 0;
}

// ---- The engine's part ---------------------------------------------------------------

namespace requisor {

namespace {

// The dependee candidates of a requirement: the first that must be present
// (count 1), else how many may still be present and the last of them.
struct DependeeCount {
  std::size_t count = 0;
  CSWComponent* candidate = nullptr;
};

// Candidates may, may, must give {1, must}; may, absent give {1, may}; may, may give {2, second}.
// A count of 1 does not say whether the candidate is forced, so callers also ask MustBePresent.
DependeeCount CountDependeeCandidates(const CSWComponentList& candidates) {
  DependeeCount result;
  for (CSWComponent* c : candidates) {
    if (c->MustBePresent()) return {1, c};
    if (c->MayBePresent()) {
      ++result.count;
      result.candidate = c;
    }
  }
  return result;
}

void Queue(CSWComponent* component, CSWDependency* dependency) {
  TheEngine().pending.push_back({component, dependency});
}

// A requirement of a component that is neither forced present nor absent.
std::uint32_t RecheckRequirement(CSWComponentList* actions, CSWComponentList* errors,
                                 CSWComponent* component, CSWDependency* dependency) {
  // The component may still go either way. With no possible dependee it is forced absent, a forced
  // dependee satisfies the requirement, and otherwise it is queued again, even with a single
  // possible dependee.
  DependeeCount found = CountDependeeCandidates(*dependency->ComponentList());
  if (found.count == 0)
    return component->ForceNotPresent(actions, errors, nullptr, dependency, kReasonNoDependees);
  if (found.candidate->MustBePresent())
    dependency->IsSatisfied(1);
  else
    Queue(component, dependency);
  return 0;
}

std::uint32_t SetAllPresenceFlags() {
  // Every version of every product gets flags, not only the requested ones.
  for (auto& [key, versions] : TheEngine().products)
    for (CSWComponent* c : versions) c->SetPresenceFlags();
  return 0;
}

std::uint32_t ForceRequestedStates(const CSWComponentList& request, CSWComponentList* actions,
                                   CSWComponentList* errors) {
  for (CSWComponent* c : request) {
    std::uint32_t rc = 0;
    // The request's own action field says what is wanted; an upgrade away counts as a request for
    // absence.
    switch (c->Action()) {
      case SW_ACTION_INSTALL:
      case SW_ACTION_UPGRADE_TO:
        rc = c->ForcePresent(actions, errors, nullptr, nullptr, kReasonRequest);
        break;
      case SW_ACTION_UNINSTALL:
      case SW_ACTION_UPGRADE_FROM:
        rc = c->ForceNotPresent(actions, errors, nullptr, nullptr, kReasonRequest);
        break;
      case SW_ACTION_NONE:
        // Keep as it is: present stays present, absent stays absent, and a
        // failed earlier action is left undecided.
        if (c->IsPresent())
          rc = c->ForcePresent(actions, errors, nullptr, nullptr, kReasonRequest);
        else if (!c->IsPartlyPresent())
          rc = c->ForceNotPresent(actions, errors, nullptr, nullptr, kReasonRequest);
        break;
      default:
        break;
    }
    if (rc != 0) return rc;
  }
  return 0;
}

// Passes over the pending queue until a pass forces nothing; what is still
// queued then is ambiguous.
std::uint32_t ProcessPendingQueue(CSWComponentList* actions, CSWComponentList* errors) {
  Engine& engine = TheEngine();
  do {
    engine.changed = false;
    // Each pass handles only the records queued before this sentinel; records queued during the
    // pass sit behind it and wait for the next pass, after changed has been reset.
    engine.pending.push_back({nullptr, nullptr});  // the end of this pass
    for (;;) {
      PendingDependency record = engine.pending.front();
      engine.pending.pop_front();
      if (record.component == nullptr) break;
      std::uint32_t rc = 0;
      // Forced present: resolve, which may force a single candidate. Forced absent: the
      // requirement no longer matters. Otherwise: recheck it.
      if (record.component->MustBePresent())
        rc = ResolveRequirement(actions, errors, record.component, record.dependency);
      else if (record.component->MustBeNotPresent())
        record.dependency->IsSatisfied(1);
      else
        rc = RecheckRequirement(actions, errors, record.component, record.dependency);
      if (rc != 0) return rc;
    }
  } while (engine.changed);
  return 0;
}

std::uint32_t FlagAmbiguousDependency(CSWComponentList* errors) {
  // Only the first leftover record is flagged; Resolve calls this only when the queue is not
  // empty.
  const PendingDependency& first = TheEngine().pending.front();
  return first.component->FlagError(SW_ERROR_AMBIGUOUS, errors, nullptr, first.dependency,
                                    kReasonAmbiguous);
}

std::uint32_t SetAllActionInfo(CSWComponentList* actions, CSWComponentList* errors) {
  for (CSWComponent* c : *actions) {
    // The first failure empties the actions and is flagged on that component, with its code taken
    // as the error.
    if (std::uint32_t rc = c->SetActionInfo(); rc != 0) {
      actions->clear();
      return c->FlagError(static_cast<SWCompError_t>(rc), errors, nullptr, nullptr, u"");
    }
  }
  // Components forced to the state they already have get no action and leave the list here.
  std::erase_if(*actions, [](const CSWComponent* c) { return c->Action() == SW_ACTION_NONE; });
  return 0;
}

std::uint32_t Resolve(const CSWComponentList& request, CSWComponentList* actions,
                      CSWComponentList* errors) {
  if (std::uint32_t rc = SetAllPresenceFlags(); rc != 0) return rc;
  if (std::uint32_t rc = ForceRequestedStates(request, actions, errors); rc != 0) return rc;
  if (std::uint32_t rc = ProcessPendingQueue(actions, errors); rc != 0) return rc;
  // A queue still holding records after the last pass means some requirement still has several
  // possible dependees.
  if (!TheEngine().pending.empty()) return FlagAmbiguousDependency(errors);
  if (std::uint32_t rc = SetAllActionInfo(actions, errors); rc != 0) return rc;
  return SortActions(actions, errors);
}

}  // namespace

std::uint32_t ResolveRequirement(CSWComponentList* actions, CSWComponentList* errors,
                                 CSWComponent* component, CSWDependency* dependency) {
  DependeeCount found = CountDependeeCandidates(*dependency->ComponentList());
  // Here the component is forced present, so having no possible dependee is an error rather than a
  // reason to force it absent.
  if (found.count == 0)
    return component->FlagError(SW_ERROR_NO_DEPENDEES, errors, nullptr, dependency,
                                kReasonNoDependees);
  if (found.candidate->MustBePresent()) {
    dependency->IsSatisfied(1);
    return 0;
  }
  if (found.count > 1) {
    Queue(component, dependency);
    return 0;
  }
  // Exactly one possible dependee is forced present, with this component recorded as its dependee.
  if (std::uint32_t rc =
          found.candidate->ForcePresent(actions, errors, component, dependency, kReasonUnique);
      rc != 0)
    return rc;
  dependency->IsSatisfied(1);
  return 0;
}

std::uint32_t RecheckDependents(CSWComponentList* actions, CSWComponentList* errors,
                                CSWComponent* component, CSWDependency* neededBy) {
  // For each dependent not already forced absent, only its unsatisfied, nonempty requirements that
  // list this component are rechecked.
  for (CSWComponent* dependent : CSWComponentList(*neededBy->ComponentList())) {
    if (dependent->MustBeNotPresent()) continue;
    for (CSWDependency* d : CSWDependencyList(*dependent->DependencyList())) {
      const SWDependType_t type = d->DependType();
      if ((type != SW_DEPEND_NEEDS && type != SW_DEPEND_ONE_OF_SET && type != SW_DEPEND_PATCHES) ||
          d->IsSatisfied() || d->IsEmpty())
        continue;
      const CSWComponentList& candidates = *d->ComponentList();
      if (std::find(candidates.begin(), candidates.end(), component) == candidates.end()) continue;
      DependeeCount found = CountDependeeCandidates(candidates);
      // With no candidate left the dependent goes absent; a forced candidate satisfies the
      // requirement; otherwise it is queued.
      if (found.count == 0) {
        if (std::uint32_t rc =
                dependent->ForceNotPresent(actions, errors, nullptr, d, kReasonNoDependees);
            rc != 0)
          return rc;
      } else if (found.candidate->MustBePresent()) {
        d->IsSatisfied(1);
      } else {
        Queue(dependent, d);
      }
    }
  }
  return 0;
}

std::uint32_t ResolveRequest(const CSWComponentList& request, CSWComponentList* actions,
                             CSWComponentList* errors) {
  Engine& engine = TheEngine();
  engine.changed = false;  // each request starts afresh
  std::uint32_t rc = Resolve(request, actions, errors);
  // The queue is emptied whatever the outcome, so an ambiguous or failed request leaves nothing
  // for the next one.
  engine.pending.clear();
  return rc;
}

}  // namespace requisor
