// The class library's object base: a run-time class record that names each
// class and its base, and Dump, which writes an object's diagnostic text to
// a dump context.
#pragma once
#include <cstdint>
#include <string>

#include "sv_export.h"

namespace classlib {

struct SV_CLASS_API RuntimeClass {
  const char* className;
  const RuntimeClass* base;
  bool IsDerivedFrom(const RuntimeClass* other) const;
};

// Collects diagnostic text; UTF-16 text is written as UTF-8.
class SV_CLASS_API DumpContext {
 public:
  DumpContext& operator<<(const char* text);
  DumpContext& operator<<(const std::string& text);
  DumpContext& operator<<(const std::u16string& text);
  DumpContext& operator<<(long long value);
  DumpContext& operator<<(int value) { return *this << static_cast<long long>(value); }
  DumpContext& operator<<(long value) { return *this << static_cast<long long>(value); }
  DumpContext& operator<<(unsigned value) { return *this << static_cast<long long>(value); }
  DumpContext& operator<<(const void* pointer);
  const std::string& Text() const { return text_; }
  int depth = 0;

 private:
  std::string text_;
};

class SV_CLASS_API ObjectBase {
 public:
  static const RuntimeClass classObjectBase;
  virtual ~ObjectBase();
  virtual const RuntimeClass* GetRuntimeClass() const;
  // "a <class> at $<address>" and a line end; derived classes add their own.
  virtual void Dump(DumpContext& dc) const;
  bool IsKindOf(const RuntimeClass* type) const;
};

}  // namespace classlib

// In a class body, and once in its source file.
#define CLASSLIB_DECLARE_RUNTIME(name)          \
 public:                                        \
  static const ::classlib::RuntimeClass class##name; \
  const ::classlib::RuntimeClass* GetRuntimeClass() const override;

#define CLASSLIB_IMPLEMENT_RUNTIME(name, base)                                          \
  const ::classlib::RuntimeClass name::class##name = {#name, &base::class##base};      \
  const ::classlib::RuntimeClass* name::GetRuntimeClass() const { return &class##name; }
