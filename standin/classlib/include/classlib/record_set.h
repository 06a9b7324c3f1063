// The class library's record set: a query over a table expression (the
// default SQL) with a filter and a sort, bound to a derived class's members
// through its field exchange, kept as a snapshot of rows in memory.
//
//   class CProbe : public classlib::RecordSet {
//     std::u16string GetDefaultSQL() const override { return u"[vorn].[QMCOS]"; }
//     void DoFieldExchange(classlib::FieldExchange& fx) override { fx.Long(u"[COSId]", cosId); }
//     long cosId = 0;
//   };
//
// Opening issues "SELECT <the fields> FROM <default SQL> [WHERE filter]
// [ORDER BY sort]"; a default SQL (or an SQL given to Open) that is itself a
// SELECT is used as it stands, with the filter and sort appended. AddNew and
// Update insert a row naming only the fields that were assigned after
// AddNew, whatever their values; the others take their columns' defaults.
// So a record set that adds records binds Field<T> members, which know
// whether they were assigned; plain members serve record sets that only read.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "classlib/object.h"
#include "classlib/odbc_connection.h"

namespace classlib {

class RecordSet;
class FieldExchange;

// A column's value in a record set that knows whether it was assigned since
// the last AddNew (or since it was read): it reads as its value, and every
// assignment, of any value, marks it set.
template <typename T>
class Field {
 public:
  Field() = default;
  Field(const T& value) : value_(value) {}  // a field starts as a value, unset
  Field(const Field&) = default;
  Field& operator=(const T& value) {
    value_ = value;
    set_ = true;
    return *this;
  }
  Field& operator=(const Field& other) { return *this = other.value_; }

  operator const T&() const { return value_; }
  const T& Value() const { return value_; }
  bool IsSet() const { return set_; }
  friend bool operator==(const Field& a, const T& b) { return a.value_ == b; }

 private:
  friend class FieldExchange;
  T value_{};
  bool set_ = false;
};

class SV_CLASS_API FieldExchange {
 public:
  // Fields of a record set that adds records.
  void Long(const std::u16string& column, Field<long>& value);
  void Long(const std::u16string& column, Field<std::int32_t>& value);
  void Int(const std::u16string& column, Field<int>& value) { Long(column, value); }
  void Bool(const std::u16string& column, Field<int>& value);  // a 32-bit flag
  void Byte(const std::u16string& column, Field<unsigned char>& value);
  void Text(const std::u16string& column, Field<std::u16string>& value, int maxLength = 255);
  void Binary(const std::u16string& column, Field<std::vector<unsigned char>>& value, int maxLength = 255);
  // Plain members, for record sets that only read (AddNew refuses them).
  void Long(const std::u16string& column, long& value);
  void Long(const std::u16string& column, std::int32_t& value);
  void Int(const std::u16string& column, int& value) { Long(column, value); }
  void Bool(const std::u16string& column, int& value);
  void Byte(const std::u16string& column, unsigned char& value);
  void Text(const std::u16string& column, std::u16string& value, int maxLength = 255);
  void Binary(const std::u16string& column, std::vector<unsigned char>& value, int maxLength = 255);

 private:
  friend class RecordSet;
  enum class Operation { Describe, Load, Reset, Collect };
  FieldExchange(RecordSet* set, Operation op) : set_(set), op_(op) {}
  template <typename T>
  void Exchange(const std::u16string& column, T& value, bool* set, int kind);
  RecordSet* set_;
  Operation op_;
  int index_ = 0;
};

class SV_CLASS_API RecordSet : public ObjectBase {
  CLASSLIB_DECLARE_RUNTIME(RecordSet)
 public:
  enum OpenType : unsigned { dynaset = 0, snapshot = 1, dynamic = 2, forwardOnly = 3, useDefaultType = 0xFFFFFFFF };
  enum Option : unsigned { none = 0, readOnly = 0x4, appendOnly = 0x8 };

  explicit RecordSet(OdbcConnection* connection = nullptr);
  ~RecordSet() override;
  RecordSet(const RecordSet&) = delete;
  RecordSet& operator=(const RecordSet&) = delete;

  // The connect string used only when the connection is not open yet.
  virtual std::u16string GetDefaultConnect() const;
  virtual std::u16string GetDefaultSQL() const;
  virtual void DoFieldExchange(FieldExchange& fx);

  // True when open. False without a database error when no connection could
  // be had (the default connect ended without one); database errors throw.
  bool Open(unsigned openType = useDefaultType, const std::u16string& sql = u"", unsigned options = none);
  void Close();
  bool IsOpen() const { return open_; }
  bool Requery();

  bool IsEof() const;
  bool IsBof() const;
  void MoveNext();
  void MoveFirst();
  // The records seen so far: 0 for an empty result, at least 1 otherwise.
  long RecordCount() const;
  short FieldCount() const { return static_cast<short>(columns_.size()); }
  // The value of a column of the current record as text ("" for NULL).
  void GetFieldValue(short index, std::u16string& value) const;
  bool IsFieldNull(short index) const;

  bool CanAppend() const;
  bool CanUpdate() const;
  void AddNew();
  // Inserts the new record; DatabaseException when the database refuses it.
  bool Update();
  void CancelUpdate();

  void Dump(DumpContext& dc) const override;

  std::u16string filter;
  std::u16string sort;

 protected:
  OdbcConnection* connection;
  unsigned defaultType = snapshot;
  int fieldCount = 0;

 private:
  friend class FieldExchange;
  struct Value {
    bool null = true;
    std::u16string text;
    std::vector<unsigned char> bytes;
  };
  struct Bound {
    std::u16string column;
    int kind;
    bool tracked;  // a Field<T>, which knows whether it was set
    bool set = false;
    Value value;
  };
  bool EnsureConnection();
  std::u16string QueryText() const;
  std::u16string TableName() const;
  void Fetch();
  void LoadCurrent();

  std::unique_ptr<OdbcConnection> ownConnection_;
  bool open_ = false;
  bool readOnly_ = false;
  bool adding_ = false;
  std::u16string sql_;
  std::vector<std::u16string> columns_;
  std::vector<std::vector<Value>> rows_;
  std::vector<Bound> fields_;
  long position_ = 0;
  long seen_ = 0;
};

}  // namespace classlib
