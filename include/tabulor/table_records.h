// The records of the class-mapping and switch exports: the columns of
// VXClassTableMap and of VXSwitch, VXSwitchCustomer and VXSwitchType. They
// cross the library's boundary by pointer (the class mappings as an array),
// so their layouts are part of the interface.
#pragma once
#include <cstddef>
#include <cstdint>

// One row of VXClassTableMap. As a filter, an ObjectID of -1, a NameType of
// 0 and an empty TableName match anything.
struct ClassMapping {
  std::int32_t ObjectID0;
  std::int32_t ObjectID1;
  std::int32_t ObjectID2;
  std::int32_t ObjectID3;
  char16_t TableName[50];  // with the terminator
  std::int32_t NameType;
};
static_assert(offsetof(ClassMapping, ObjectID0) == 0);
static_assert(offsetof(ClassMapping, ObjectID1) == 4);
static_assert(offsetof(ClassMapping, ObjectID2) == 8);
static_assert(offsetof(ClassMapping, ObjectID3) == 12);
static_assert(offsetof(ClassMapping, TableName) == 16);
static_assert(offsetof(ClassMapping, NameType) == 116);
static_assert(sizeof(ClassMapping) == 120);

// One switch with its customer row and its type. ModifyNum is the row
// version: every change writes the old one plus 1.
struct SwitchInfo {
  std::int32_t SwitchID;
  char16_t SwitchName[32];  // texts with their terminators
  std::int32_t SwitchType;
  std::int32_t SwitchSubType;
  std::int32_t SwitchCustomerID;
  std::int32_t SwitchCustomerNumber;
  std::int32_t CustID;
  std::int32_t ModifyNum;
  char16_t SwitchSerialNum[13];
  char16_t SwitchRelease[23];
  char16_t SwitchDescription[256];
};
static_assert(offsetof(SwitchInfo, SwitchID) == 0);
static_assert(offsetof(SwitchInfo, SwitchName) == 4);
static_assert(offsetof(SwitchInfo, SwitchType) == 68);
static_assert(offsetof(SwitchInfo, SwitchSubType) == 72);
static_assert(offsetof(SwitchInfo, SwitchCustomerID) == 76);
static_assert(offsetof(SwitchInfo, SwitchCustomerNumber) == 80);
static_assert(offsetof(SwitchInfo, CustID) == 84);
static_assert(offsetof(SwitchInfo, ModifyNum) == 88);
static_assert(offsetof(SwitchInfo, SwitchSerialNum) == 92);
static_assert(offsetof(SwitchInfo, SwitchRelease) == 118);
static_assert(offsetof(SwitchInfo, SwitchDescription) == 164);
static_assert(sizeof(SwitchInfo) == 676);
