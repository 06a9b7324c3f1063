/*
 * Implements run-time class records, which are chained to their bases for kind-of tests, and the
 * dump context that collects diagnostic text. ObjectBase::Dump writes the header line that derived
 * Dump methods extend.
 */
#include "classlib/object.h"

#include <cstdio>

#include "win/text.h"

namespace classlib {

bool RuntimeClass::IsDerivedFrom(const RuntimeClass* other) const {
  // Starts at this record itself, so a class counts as derived from itself. The walk stops at the
  // null base of the root record.
  for (const RuntimeClass* c = this; c; c = c->base)
    if (c == other) return true;
  return false;
}

DumpContext& DumpContext::operator<<(const char* text) {
  // A null C string is written as "(null)".
  text_ += text ? text : "(null)";
  return *this;
}
DumpContext& DumpContext::operator<<(const std::string& text) {
  text_ += text;
  return *this;
}
DumpContext& DumpContext::operator<<(const std::u16string& text) {
  text_ += win::ToUtf8(text);
  return *this;
}
DumpContext& DumpContext::operator<<(long long value) {
  text_ += std::to_string(value);
  return *this;
}
DumpContext& DumpContext::operator<<(const void* pointer) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "$%p", pointer);
  text_ += buffer;
  return *this;
}

// The root record: its null base ends every IsDerivedFrom walk.
const RuntimeClass ObjectBase::classObjectBase = {"ObjectBase", nullptr};

ObjectBase::~ObjectBase() = default;

const RuntimeClass* ObjectBase::GetRuntimeClass() const { return &classObjectBase; }

void ObjectBase::Dump(DumpContext& dc) const {
  dc << "a " << GetRuntimeClass()->className << " at " << static_cast<const void*>(this) << "\n";
}

bool ObjectBase::IsKindOf(const RuntimeClass* type) const {
  // GetRuntimeClass is virtual, so the test starts from the object's most derived registered
  // class.
  return GetRuntimeClass()->IsDerivedFrom(type);
}

}  // namespace classlib
