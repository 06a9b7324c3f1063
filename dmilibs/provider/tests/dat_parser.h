// A reader of DMI.dat written for the tests from the file's description
// alone (it shares no code with the provider), so the layout the provider
// writes is checked against the layout it must write.
#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace dattest {

struct Value {
  std::uint32_t length = 0;
  std::int32_t integer = 0;
  std::string text;
};

struct Row {
  std::uint32_t number = 0;
  std::vector<Value> values;
};

struct Group {
  std::uint32_t id = 0;
  std::vector<Row> rows;
};

struct Component {
  std::uint32_t id = 0, reserved = 0, generation = 0;
  std::string name, language, secondLanguage, description;
  std::vector<Group> groups;
};

struct Entry {
  std::uint32_t id = 0, offset = 0, length = 0, generation = 0;
  std::array<std::uint32_t, 3> reserved{};
  std::uint32_t dataSum = 0;
};

struct Dat {
  std::uint32_t magic = 0, nextId = 0, capacity = 0, sectorSize = 0, currentCopy = 0;
  std::array<std::uint32_t, 3> tableSums{};
  std::uint32_t searchStart = 0, generation = 0;
  std::array<std::uint32_t, 5> reserved{};
  std::uint32_t headerSum = 0;
  bool headerSumOk = false;
  bool headerPaddingZero = false;  // the rest of the header sector
  std::array<bool, 3> tableSumOk{};
  std::array<std::vector<Entry>, 3> tables;  // 512 entries each
  std::map<std::uint32_t, Component> slots;  // live slots of the current copy
  std::map<std::uint32_t, bool> slotSumOk;
};

// Offsets for sector size s.
std::uint64_t Round(std::uint64_t n, std::uint32_t s);
std::uint64_t TableOffset(std::uint32_t copy, std::uint32_t s);
std::uint64_t SlotOffset(std::uint32_t slot, std::uint32_t s);

// Parses the bytes of a DMI.dat made on a drive of sector size s. Fails the
// current test (ADD_FAILURE) when the bytes are too short for what they claim.
Dat Parse(const std::string& bytes, std::uint32_t s);

std::uint32_t Sum(const std::string& bytes, std::size_t offset, std::size_t length);
std::uint32_t Word(const std::string& bytes, std::size_t offset);
void PutWord(std::string& bytes, std::size_t offset, std::uint32_t value);
// Recomputes the header sum after an edit of the header.
void ResealHeader(std::string& bytes);

}  // namespace dattest
