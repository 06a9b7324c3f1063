// CSWDependency: a relation from a component to the versions of a product,
// and how the versions in range become its candidates.
#include <algorithm>

#include "engine.h"
#include "invenkit/groups.h"
#include "invenkit/rows.h"
#include "requisor/component.h"

using classlib::ObjectBase;

CLASSLIB_IMPLEMENT_RUNTIME(CSWDependency, ObjectBase)

namespace {

// The reverse relation AddComponents gives each candidate, by the
// dependency's own type (none for the others).
SWDependType_t ReverseOf(SWDependType_t type) {
  // Only these four types have a reverse; SW_DEPEND_ONE_OF_SET and any other type map to
  // SW_DEPEND_NONE, so AddComponents adds no reverse relation for them.
  switch (type) {
    case SW_DEPEND_CONFLICTS:
      return SW_DEPEND_CONFLICTS;  // conflicts are symmetric
    case SW_DEPEND_NEEDS:
      return SW_DEPEND_NEEDED_BY;
    case SW_DEPEND_PATCHES:
      return SW_DEPEND_PATCHED_BY;
    case SW_DEPEND_CONTAINS:
      return SW_DEPEND_IS_PART_OF;
    default:
      return SW_DEPEND_NONE;
  }
}

// A null or empty bound is open, and both bounds are inclusive because only < and > are tested:
// with bounds 2.0 and 3.0, both 2.0 and 3.0 pass.
bool InRange(const CSWVersion& v, const CSWVersion* minimum, const CSWVersion* maximum) {
  return (minimum == nullptr || minimum->IsEmpty() || !(v < *minimum)) &&
         (maximum == nullptr || maximum->IsEmpty() || !(v > *maximum));
}

void AddCandidate(CSWComponentList& list, CSWComponent* candidate) {
  // The linear search keeps the list free of duplicates, so repeated AddComponents or AddReverse
  // calls for the same pair add nothing.
  if (std::find(list.begin(), list.end(), candidate) == list.end()) list.push_back(candidate);
}

// The component's dependency of the type (created from the owner's names
// and version when missing), with the owner among its candidates.
void AddReverse(CSWComponent* component, SWDependType_t type, CSWComponent* owner) {
  CSWDependencyList* dependencies = component->DependencyList();
  CSWDependency* reverse = nullptr;
  // The loop does not stop at a match, so when several dependencies share the type, the owner
  // joins the last one.
  for (CSWDependency* d : *dependencies)
    if (d->DependType() == type) reverse = d;
  if (reverse == nullptr) {
    const std::u16string manufacturer = owner->Manufacturer(), product = owner->Product();
    // The new reverse dependency has set number 0 and a range of exactly the owner's version, used
    // as both minimum and maximum.
    reverse = new CSWDependency(type, 0, manufacturer.c_str(), product.c_str(), owner->Version(),
                                owner->Version());
    dependencies->push_back(reverse);
  }
  AddCandidate(*reverse->ComponentList(), owner);
}

}  // namespace

CSWDependency::CSWDependency() : m_type(SW_DEPEND_NONE), m_setNumber(0), m_satisfied(0) {}

CSWDependency::CSWDependency(SWDependType_t type, std::int32_t setNumber,
                             const char16_t* manufacturer, const char16_t* product,
                             const CSWVersion& minVersion, const CSWVersion& maxVersion)
    : m_type(type),
      m_setNumber(setNumber),
      m_manufacturer(manufacturer ? manufacturer : u""),
      m_product(product ? product : u""),
      m_minVersion(minVersion),
      m_maxVersion(maxVersion),
      m_satisfied(0) {}

CSWDependency::~CSWDependency() = default;

SWDependType_t CSWDependency::DependType() const { return m_type; }
void CSWDependency::DependType(SWDependType_t type) { m_type = type; }
std::int32_t CSWDependency::SetNumber() const { return m_setNumber; }
void CSWDependency::SetNumber(std::int32_t setNumber) { m_setNumber = setNumber; }
std::u16string CSWDependency::Manufacturer() const { return m_manufacturer; }
std::u16string CSWDependency::Product() const { return m_product; }
const CSWVersion* CSWDependency::MinVersion() const { return &m_minVersion; }
const CSWVersion* CSWDependency::MaxVersion() const { return &m_maxVersion; }
CSWComponentList* CSWDependency::ComponentList() { return &m_candidates; }
const CSWComponentList* CSWDependency::ComponentList() const { return &m_candidates; }
int CSWDependency::IsSatisfied() const { return m_satisfied; }
void CSWDependency::IsSatisfied(int satisfied) { m_satisfied = satisfied; }
int CSWDependency::IsEmpty() const { return m_candidates.empty(); }

CSWComponent* CSWDependency::GetFirstComponent(std::size_t& position) const {
  position = 0;
  return GetNextComponent(position);
}

CSWComponent* CSWDependency::GetNextComponent(std::size_t& position) const {
  return position < m_candidates.size() ? m_candidates[position++] : nullptr;
}

// The set number is kept only for one-of-set rows and is 0 for every other type; the version
// bounds are parsed from the row's text. Returns 0 in every case.
std::uint32_t CSWDependency::Load(const CDmiSWCompDependRow* row) {
  m_type = static_cast<SWDependType_t>(row->DependType());
  m_setNumber = m_type == SW_DEPEND_ONE_OF_SET ? row->SetNumber() : 0;
  m_manufacturer = row->Manufacturer();
  m_product = row->Product();
  m_minVersion.Parse(row->MinVersion().c_str());
  m_maxVersion.Parse(row->MaxVersion().c_str());
  return 0;
}

std::uint32_t CSWDependency::Load(const CDmiSWMaintenanceGroup* group) {
  // A maintenance group always yields a patches dependency with both bounds empty, so any version
  // of the product is in range.
  m_type = SW_DEPEND_PATCHES;
  m_setNumber = 0;
  m_manufacturer = group->Manufacturer();
  m_product = group->Product();
  m_minVersion = m_maxVersion = CSWVersion();
  return 0;
}

std::uint32_t CSWDependency::Load(const CDmiSWSubcomponentRow* row) {
  // Subcomponent rows always become contains dependencies, whose reverse gives each member an
  // is-part-of relation.
  m_type = SW_DEPEND_CONTAINS;
  m_setNumber = 0;
  m_manufacturer = row->Manufacturer();
  m_product = row->Product();
  m_minVersion = m_maxVersion = CSWVersion();  // a member's version is no bound
  return 0;
}

// Looks up every version of the product by its key, keeps the in-range ones as candidates and
// gives each one the reverse relation to owner. When none is found for needs or patches, a
// placeholder stands in. Always returns 0.
std::uint32_t CSWDependency::AddComponents(CSWComponent* owner, const char16_t* manufacturer,
                                           const char16_t* product, const CSWVersion* minVersion,
                                           const CSWVersion* maxVersion) {
  requisor::Engine& engine = requisor::TheEngine();
  const std::u16string key = requisor::MakeProductKeyFromNames(manufacturer, product);
  bool found = false;
  if (CSWComponentList* versions = engine.Versions(key)) {
    for (CSWComponent* c : CSWComponentList(*versions)) {
      if (!InRange(c->Version(), minVersion, maxVersion)) continue;
      // found is set before the patch filter, so a product whose in-range versions are all
      // filtered out still counts as found and gets no placeholder.
      found = true;
      if (m_type == SW_DEPEND_PATCHES) {
        // A patch applies to plain bases, and an installed patch only to
        // installed ones.
        bool ownerThere = owner->IsPresent() || owner->IsPartlyPresent();
        // If the owner is present or partly present and the candidate is a plain base that is
        // absent, the candidate is skipped; if the owner is absent, any plain version in range is
        // accepted.
        if (c->Subtype() != DMI_SWSUBTYPE_PLAIN ||
            (ownerThere && !(c->IsPresent() || c->IsPartlyPresent())))
          continue;
      }
      AddCandidate(m_candidates, c);
      if (SWDependType_t reverse = ReverseOf(m_type); reverse != SW_DEPEND_NONE)
        AddReverse(c, reverse, owner);
    }
  }
  // Only needs and patches make placeholders; conflicts, contains and one-of-set are left without
  // candidates when nothing matches.
  if (!found && (m_type == SW_DEPEND_NEEDS || m_type == SW_DEPEND_PATCHES)) {
    // A required product that is absent: a placeholder that can only be not
    // present.
    const CSWVersion& version = maxVersion && !maxVersion->IsEmpty()
                                    ? *maxVersion
                                    : (minVersion ? *minVersion : CSWVersion());
    auto* placeholder = new CSWComponent(0, manufacturer, product, version);
    placeholder->SetNonexistent();
    // The placeholder joins the product's version list, so later lookups of the product see it and
    // ClearComponents deletes it; it is not entered in componentIds.
    engine.products[key].push_back(placeholder);
    m_candidates.push_back(placeholder);
    // The placeholder also gets the reverse relation, so it lists the owner.
    AddReverse(placeholder, ReverseOf(m_type), owner);
  }
  return 0;
}

void CSWDependency::Dump(classlib::DumpContext& dc) const {
  // Indexed by the type's value; values 5 to 11 print as invalid, and values outside 0 to 15 print
  // as unknown.
  static const char* const kNames[] = {
      "no dependency", "conflicts",   "needs",       "one of set",  "patches",      "** inv 5 **",
      "** inv 6 **",   "** inv 7 **", "** inv 8 **", "** inv 9 **", "** inv 10 **", "** inv 11 **",
      "needed by",     "is part of",  "contains",    "patched by",
  };
  dc << (m_type >= 0 && m_type < 16 ? kNames[m_type] : "** unknown **") << " " << m_manufacturer
     << "/" << m_product << " vers " << m_minVersion.Text() << " thru " << m_maxVersion.Text()
     << "\n";
  for (const CSWComponent* c : m_candidates) {
    dc << "  -> ";
    c->DumpShortIdent(dc);
    dc << "\n";
  }
}
