// A software version as a parsed value: "4.0.12", "2.1b", "3.5" and
// "04.04.04.02" become numbers with a fixed order, so that dependency bounds,
// upgrade direction and equal versions work on numbers, never on texts.
//
// Parsing: the major number, the minor after the first ".", then either a
// third number after a second "." (kind 2), a letter (kind 1: "a" to "z" rank
// 1 to 26, "A" to "Z" 27 to 52) or nothing (kind 0); after a third number a
// fourth may follow after one more ".". Order: major, minor, kind, third,
// fourth, so 1.2 < 1.2a < 1.2z < 1.2A < 1.2.0, and 04.04.04.01 <
// 04.04.04.02. An absent fourth number is 0. The text never takes part in a
// comparison; an empty text is an empty version (no bound).
#pragma once
#include <cstdint>
#include <string>

#include "classlib/object.h"
#include "sv_export.h"

class SV_CLASS_API CSWVersion : public classlib::ObjectBase {
  CLASSLIB_DECLARE_RUNTIME(CSWVersion)

 public:
  CSWVersion();
  explicit CSWVersion(const char16_t* text);
  CSWVersion(const CSWVersion& other);
  ~CSWVersion() override;
  CSWVersion& operator=(const CSWVersion& other);

  void Parse(const char16_t* text);
  bool operator==(const CSWVersion& other) const;
  bool operator!=(const CSWVersion& other) const;
  bool operator<(const CSWVersion& other) const;
  bool operator>(const CSWVersion& other) const;
  bool operator<=(const CSWVersion& other) const;
  bool operator>=(const CSWVersion& other) const;
  bool IsEmpty() const;
  std::u16string Text() const;
  std::int32_t Major() const;
  std::int32_t Minor() const;
  std::int32_t Third() const;
  std::int32_t Fourth() const;
  std::int32_t Kind() const;  // 0 a.b, 1 a.b plus a letter, 2 a.b.c
  // The parsed form: "%d.%d.%d" (and ".%d" for a fourth number), "%d.%d%c" or
  // "%d.%d"; a version equals itself parsed again from its dump.
  void Dump(classlib::DumpContext& dc) const override;

 private:
  std::u16string m_text;
  std::int32_t m_major;
  std::int32_t m_minor;
  std::int32_t m_third;
  std::int32_t m_kind;
  std::int32_t m_fourth;
};
