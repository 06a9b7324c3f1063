#include "dat_parser.h"

#include <gtest/gtest.h>

namespace dattest {

std::uint64_t Round(std::uint64_t n, std::uint32_t s) { return (n + s - 1) / s * s; }
std::uint64_t TableOffset(std::uint32_t copy, std::uint32_t s) {
  return Round(64, s) + copy * Round(16384, s);
}
std::uint64_t SlotOffset(std::uint32_t slot, std::uint32_t s) {
  return Round(64, s) + 3 * Round(16384, s) + slot * Round(10240, s);
}

std::uint32_t Word(const std::string& bytes, std::size_t offset) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(bytes.at(offset + i));
  return v;
}

void PutWord(std::string& bytes, std::size_t offset, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes.at(offset + i) = static_cast<char>((value >> (8 * i)) & 0xFF);
}

std::uint32_t Sum(const std::string& bytes, std::size_t offset, std::size_t length) {
  std::uint32_t sum = 0;
  for (std::size_t i = 0; i < length; ++i) sum += static_cast<unsigned char>(bytes.at(offset + i));
  return sum;
}

void ResealHeader(std::string& bytes) {
  PutWord(bytes, 60, 0);
  PutWord(bytes, 60, Sum(bytes, 0, 64));
}

namespace {

struct Cursor {
  const std::string& bytes;
  std::size_t pos;
  std::size_t end;

  std::uint32_t Word() {
    if (pos + 4 > end) throw std::out_of_range("stream word");
    std::uint32_t v = dattest::Word(bytes, pos);
    pos += 4;
    return v;
  }
  std::string Text() {
    std::size_t nul = bytes.find('\0', pos);
    if (nul == std::string::npos || nul >= end) throw std::out_of_range("stream text");
    std::string t = bytes.substr(pos, nul - pos);
    pos = nul + 1;
    return t;
  }
};

Component ParseStream(const std::string& bytes, std::size_t offset, std::size_t length) {
  Cursor c{bytes, offset, offset + length};
  Component comp;
  comp.id = c.Word();
  comp.reserved = c.Word();
  comp.generation = c.Word();
  comp.name = c.Text();
  comp.language = c.Text();
  comp.secondLanguage = c.Text();
  comp.description = c.Text();
  std::uint32_t groups = c.Word();
  for (std::uint32_t g = 0; g < groups; ++g) {
    Group group;
    group.id = c.Word();
    std::uint32_t rows = c.Word();
    for (std::uint32_t r = 0; r < rows; ++r) {
      Row row;
      row.number = c.Word();
      std::uint32_t values = c.Word();
      for (std::uint32_t v = 0; v < values; ++v) {
        Value value;
        value.length = c.Word();
        value.integer = static_cast<std::int32_t>(c.Word());
        value.text = c.Text();
        row.values.push_back(value);
      }
      group.rows.push_back(row);
    }
    comp.groups.push_back(group);
  }
  EXPECT_EQ(c.pos, offset + length) << "stream of component " << comp.id << " has trailing bytes";
  return comp;
}

}  // namespace

Dat Parse(const std::string& bytes, std::uint32_t s) {
  Dat d;
  if (bytes.size() < TableOffset(3, s)) {
    ADD_FAILURE() << "DMI.dat is " << bytes.size() << " bytes, shorter than header and tables";
    return d;
  }
  d.magic = Word(bytes, 0);
  d.nextId = Word(bytes, 4);
  d.capacity = Word(bytes, 8);
  d.sectorSize = Word(bytes, 12);
  d.currentCopy = Word(bytes, 16);
  for (int j = 0; j < 3; ++j) d.tableSums[j] = Word(bytes, 20 + 4 * j);
  d.searchStart = Word(bytes, 32);
  d.generation = Word(bytes, 36);
  for (int j = 0; j < 5; ++j) d.reserved[j] = Word(bytes, 40 + 4 * j);
  d.headerSum = Word(bytes, 60);
  d.headerSumOk = Sum(bytes, 0, 60) == d.headerSum;
  d.headerPaddingZero = Sum(bytes, 64, Round(64, s) - 64) == 0;
  for (std::uint32_t j = 0; j < 3; ++j) {
    std::size_t base = TableOffset(j, s);
    d.tableSumOk[j] = Sum(bytes, base, 16384) == d.tableSums[j];
    for (std::uint32_t k = 0; k < 512; ++k) {
      std::size_t e = base + 32 * k;
      Entry entry{Word(bytes, e),
                  Word(bytes, e + 4),
                  Word(bytes, e + 8),
                  Word(bytes, e + 12),
                  {Word(bytes, e + 16), Word(bytes, e + 20), Word(bytes, e + 24)},
                  Word(bytes, e + 28)};
      d.tables[j].push_back(entry);
    }
  }
  if (d.currentCopy > 2) return d;
  for (std::uint32_t k = 0; k < 512; ++k) {
    const Entry& e = d.tables[d.currentCopy][k];
    if (e.id == 0) continue;
    if (e.offset + static_cast<std::uint64_t>(e.length) > bytes.size()) {
      ADD_FAILURE() << "slot " << k << " runs past the end of the file";
      continue;
    }
    d.slotSumOk[k] = Sum(bytes, e.offset, e.length) == e.dataSum;
    try {
      d.slots[k] = ParseStream(bytes, e.offset, e.length);
    } catch (const std::exception& ex) {
      ADD_FAILURE() << "slot " << k << ": " << ex.what();
    }
  }
  return d;
}

}  // namespace dattest
