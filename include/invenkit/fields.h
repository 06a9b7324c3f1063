// What the group and row classes share: the table of their fields (one per
// class, in the library, which loads, stores and dumps every class from its
// table), and the texts a row held in the database before the product's
// load rules rewrote them.
#pragma once
#include <string>
#include <vector>

#include "dmi/types.h"

namespace invenkit {

// Specialised once per class in the library; each class befriends it.
template <class C>
struct FieldTable;

// The stored text of an attribute that a load rule rewrote (the maker's short
// name, an old version). A row is stored and found again by these texts, so
// that storing a loaded row replaces it and leaves the database as it was.
struct StoredText {
  DmiId_t id;
  std::u16string text;
};
using StoredTexts = std::vector<StoredText>;

}  // namespace invenkit

// In the body of each group and row class.
#define INVENKIT_FIELDS(name)    \
  CLASSLIB_DECLARE_RUNTIME(name) \
  friend struct ::invenkit::FieldTable<name>;
