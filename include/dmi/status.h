// DMI 2.0 status codes, with what the local service provider means by each.
// The inventory classes pass them on unchanged and add two of their own.
#pragma once
#include "dmi/types.h"

enum : DmiErrorStatus_t {
  DMI_OK = 0,
  DMI_OK_LANGUAGE_SWITCHED = 2,       // (inventory) success after a language switch
  DMI_ATTRIBUTE_NOT_FOUND = 256,      // attribute id not found
  DMI_VALUE_INDEX_BEYOND_LIST = 257,  // (inventory) value index beyond its list
  DMI_COMPONENT_NOT_FOUND = 258,      // component not found; end of a component list
  DMI_ENUM_OUT_OF_RANGE = 259,        // enumeration value out of range in a set
  DMI_GROUP_NOT_FOUND = 260,          // group not found (also: no further group)
  DMI_ILLEGAL_KEYS = 261,             // duplicate row keys; key attribute missing on get
  DMI_ILLEGAL_TO_SET = 262,           // attribute read-only, or value of the wrong type
  DMI_ILLEGAL_TO_GET = 264,           // (inventory) group load on a component not loaded
  DMI_ROW_NOT_FOUND = 266,            // row not found
  DMI_DATABASE_CORRUPT = 268,         // the component database file is damaged
  DMI_UNKNOWN_DATA_TYPE = 269,        // attribute of a type the provider cannot return
  DMI_DATABASE_FULL = 512,            // database full, or component larger than 10240 bytes
  DMI_ILLEGAL_TO_STORE = 513,         // (inventory) store of a row group as a whole
  DMI_BAD_ARGUMENT = 514,             // bad argument, bad mode, or call not implemented
  DMI_ILLEGAL_HANDLE = 515,           // wrong session handle
  DMI_OUT_OF_MEMORY = 516,            // out of memory
  DMI_NOT_IMPLEMENTED = 522,          // configuration or language call not implemented
  DMI_FILE_ERROR = 525,               // file or folder error
  DMI_MIF_ERROR = 527,                // MIF content error
  DMI_LIST_INCONSISTENT = 533,        // component list inconsistent while listing
  DMI_UNEXPECTED_COUNT = 534,         // (inventory) not exactly one component or row
  DMI_ROW_NOT_ADDED = 539,            // not a table group, or the table holds 50 rows
  DMI_ROW_NOT_DELETED = 540,          // not a table group
};

// The one session handle of the local provider, and the one language it knows.
constexpr DmiHandle_t kDmiSessionHandle = 47802;  // 0xBABA
constexpr const char* kDmiDefaultLanguage = "en|US|iso8859-1";
