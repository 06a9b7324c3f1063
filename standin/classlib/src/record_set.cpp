/*
 * Runs a record set's query into an in-memory list of rows and moves its derived class's bound
 * members over them. Each FieldExchange pass walks the same DoFieldExchange in binding order, so
 * the nth binding always meets fields_[n] and result column n. Open describes the bindings, builds
 * and runs the SELECT, then loads row 0. AddNew resets the members, and Update collects the
 * assigned ones into a prepared INSERT. Values come back as UTF-16 text or raw bytes and are
 * converted into members when a row is loaded.
 */
#include "classlib/record_set.h"

#include <cstdlib>

#include "classlib/database_exception.h"
#include "odbc_api.h"

namespace classlib {

CLASSLIB_IMPLEMENT_RUNTIME(RecordSet, ObjectBase)

namespace {

enum Kind { kLong, kBool, kByte, kText, kBinary };

[[noreturn]] void Fail(const std::string& sqlstate, const std::u16string& message) {
  throw DatabaseException(SQL_ERROR, sqlstate, 0, u"[classlib]", message);
}

bool IsSelect(const std::u16string& sql) {
  // Leading blanks are skipped and up to seven characters compared in upper case, so "  select x"
  // and "{call p}" both count. A blank or empty SQL does not.
  std::size_t i = sql.find_first_not_of(u" \t\r\n");
  if (i == std::u16string::npos) return false;
  std::string head = win::ToUtf8(sql.substr(i, 7));
  for (auto& c : head) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return head.rfind("SELECT", 0) == 0 || head.rfind("{CALL", 0) == 0;
}

std::int64_t Number(const std::u16string& text) {
  std::string t = win::ToUtf8(text);
  // Text values such as "t" and "false" become 1 and 0. Otherwise the decimal prefix is used, and
  // text with no leading number gives 0, so "42" gives 42 and "abc" gives 0.
  if (t == "t" || t == "true") return 1;
  if (t == "f" || t == "false") return 0;
  return std::strtoll(t.c_str(), nullptr, 10);
}

bool IsBinaryType(SQLSMALLINT type) {
  return type == SQL_BINARY || type == SQL_VARBINARY || type == SQL_LONGVARBINARY;
}

// One column of the current row, whole (long data comes in pieces).
template <typename Unit>
bool ReadColumn(SQLHSTMT stmt, SQLUSMALLINT column, SQLSMALLINT cType, std::vector<Unit>* out,
                bool* null) {
  out->clear();
  Unit buffer[2048];
  for (;;) {
    SQLLEN length = 0;
    // A value larger than the buffer comes in pieces. Each call returns what is still left, and
    // SQL_SUCCESS marks the last piece.
    SQLRETURN rc = SQLGetData(stmt, column, cType, buffer, sizeof buffer, &length);
    // SQL_NO_DATA means nothing remains, so the value read so far is complete and *null keeps its
    // previous state.
    if (rc == SQL_NO_DATA) return true;
    if (!SQL_SUCCEEDED(rc)) return false;
    if (length == SQL_NULL_DATA) {
      *null = true;
      return true;
    }
    *null = false;
    // A wide read saves one unit for the terminator the driver writes. A 5000-byte binary value
    // arrives as 2048 and 2048 bytes (each remainder exceeds room), then as the final 904 bytes.
    std::size_t room = sizeof buffer / sizeof(Unit) - (cType == SQL_C_WCHAR ? 1 : 0);
    std::size_t got = (length == SQL_NO_TOTAL || static_cast<std::size_t>(length) / sizeof(Unit) > room)
                          ? room
                          : static_cast<std::size_t>(length) / sizeof(Unit);
    out->insert(out->end(), buffer, buffer + got);
    if (rc == SQL_SUCCESS) return true;
  }
}

}  // namespace

// ------------------------------------------------------------ field exchange

// `set` is the flag of a Field<T>, null for a plain member.
template <typename T>
void FieldExchange::Exchange(const std::u16string& column, T& value, bool* set, int kind) {
  // The counter advances on every binding, whatever the operation. This keeps a member, its
  // fields_ entry and its result column on the same index.
  int index = index_++;
  RecordSet& rs = *set_;
  switch (op_) {
    case Operation::Describe:
      // Remembers whether the member is a Field<T>, because AddNew refuses plain members.
      rs.fields_.push_back({column, kind, set != nullptr, false, {}});
      return;
    case Operation::Load: {
      // Bindings beyond the result's columns are left as they are, for example when the SQL is a
      // SELECT with fewer columns.
      if (rs.IsEof() || index >= static_cast<int>(rs.columns_.size())) return;
      const RecordSet::Value& v = rs.rows_[static_cast<std::size_t>(rs.position_)][static_cast<std::size_t>(index)];
      if constexpr (std::is_same_v<T, std::u16string>) value = v.null ? u"" : v.text;
      else if constexpr (std::is_same_v<T, std::vector<unsigned char>>) value = v.bytes;
      else value = v.null ? T{} : static_cast<T>(Number(v.text));
      // A value just loaded does not count as assigned.
      if (set) *set = false;
      return;
    }
    case Operation::Reset:
      value = T{};
      if (set) *set = false;
      return;
    case Operation::Collect: {
      RecordSet::Bound& f = rs.fields_[static_cast<std::size_t>(index)];
      // Plain members never count as set. Numbers are sent as decimal text, so 17 becomes "17".
      f.set = set && *set;
      if constexpr (std::is_same_v<T, std::u16string>) f.value = {false, value, {}};
      else if constexpr (std::is_same_v<T, std::vector<unsigned char>>) f.value = {false, {}, value};
      else f.value = {false, win::FromUtf8(std::to_string(value)), {}};
      return;
    }
  }
}

void FieldExchange::Long(const std::u16string& c, Field<long>& v) { Exchange(c, v.value_, &v.set_, kLong); }
void FieldExchange::Long(const std::u16string& c, Field<std::int32_t>& v) { Exchange(c, v.value_, &v.set_, kLong); }
void FieldExchange::Bool(const std::u16string& c, Field<int>& v) { Exchange(c, v.value_, &v.set_, kBool); }
void FieldExchange::Byte(const std::u16string& c, Field<unsigned char>& v) { Exchange(c, v.value_, &v.set_, kByte); }
void FieldExchange::Text(const std::u16string& c, Field<std::u16string>& v, int) {
  Exchange(c, v.value_, &v.set_, kText);
}
void FieldExchange::Binary(const std::u16string& c, Field<std::vector<unsigned char>>& v, int) {
  Exchange(c, v.value_, &v.set_, kBinary);
}
void FieldExchange::Long(const std::u16string& c, long& v) { Exchange(c, v, nullptr, kLong); }
void FieldExchange::Long(const std::u16string& c, std::int32_t& v) { Exchange(c, v, nullptr, kLong); }
void FieldExchange::Bool(const std::u16string& c, int& v) { Exchange(c, v, nullptr, kBool); }
void FieldExchange::Byte(const std::u16string& c, unsigned char& v) { Exchange(c, v, nullptr, kByte); }
void FieldExchange::Text(const std::u16string& c, std::u16string& v, int) { Exchange(c, v, nullptr, kText); }
void FieldExchange::Binary(const std::u16string& c, std::vector<unsigned char>& v, int) {
  Exchange(c, v, nullptr, kBinary);
}

// ------------------------------------------------------------ record set

RecordSet::RecordSet(OdbcConnection* connection) : connection(connection) {}

RecordSet::~RecordSet() { Close(); }

std::u16string RecordSet::GetDefaultConnect() const { return u"ODBC;"; }
std::u16string RecordSet::GetDefaultSQL() const { return u""; }
void RecordSet::DoFieldExchange(FieldExchange&) {}

// Without a given connection the record set creates and owns one. The default connect is opened
// only when the connection is closed, and a false return from Open passes through, while
// exceptions propagate.
bool RecordSet::EnsureConnection() {
  if (!connection) {
    ownConnection_ = std::make_unique<OdbcConnection>();
    connection = ownConnection_.get();
  }
  return connection->IsOpen() || connection->Open(GetDefaultConnect());
}

std::u16string RecordSet::QueryText() const {
  std::u16string query;
  // A SELECT or {CALL is used as written. Otherwise the bound columns, or "*" when there are none,
  // are selected from the default SQL. For example, [COSId] over [vorn].[QMCOS] with the filter
  // "COSId > 3" gives "SELECT [COSId] FROM [vorn].[QMCOS] WHERE COSId > 3".
  if (IsSelect(sql_)) {
    query = sql_;
  } else {
    std::u16string list;
    for (const auto& f : fields_) list += (list.empty() ? u"" : u", ") + f.column;
    query = u"SELECT " + (list.empty() ? u"*" : list) + u" FROM " + sql_;
  }
  if (!filter.empty()) query += u" WHERE " + filter;
  if (!sort.empty()) query += u" ORDER BY " + sort;
  return query;
}

std::u16string RecordSet::TableName() const {
  // An INSERT needs a table, so a SELECT-based record set cannot add records.
  if (IsSelect(sql_)) Fail("HY000", u"A record set opened on a SELECT cannot add records");
  return sql_;
}

void RecordSet::Fetch() {
  rows_.clear();
  columns_.clear();
  SQLHDBC dbc = static_cast<SQLHDBC>(connection->Handle());
  SQLHSTMT stmt = nullptr;
  SQLRETURN rc = SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
  if (!SQL_SUCCEEDED(rc)) throw ExceptionFromHandle(rc, SQL_HANDLE_DBC, dbc);
  // Frees the statement before throwing, after the diagnostics have been read from it.
  auto fail = [&](SQLRETURN code) {
    DatabaseException e = ExceptionFromHandle(code, SQL_HANDLE_STMT, stmt);
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    throw e;
  };
  std::vector<SQLWCHAR> text = odbc::Wide(QueryText());
  rc = SQLExecDirectW(stmt, text.data(), SQL_NTS);
  if (!SQL_SUCCEEDED(rc) && rc != SQL_NO_DATA) fail(rc);
  SQLSMALLINT count = 0;
  // A statement with no result set leaves count at 0, which skips the fetch loop and gives no
  // rows.
  SQLNumResultCols(stmt, &count);
  std::vector<bool> binary;
  for (SQLUSMALLINT c = 1; c <= count; ++c) {
    SQLWCHAR name[256];
    SQLSMALLINT nameLength = 0, type = 0, scale = 0, nullable = 0;
    SQLULEN size = 0;
    SQLDescribeColW(stmt, c, name, 256, &nameLength, &type, &size, &scale, &nullable);
    // The reported length can exceed the buffer, so names are cut to 255 characters.
    columns_.push_back(odbc::FromWide(name, static_cast<std::size_t>(std::min<SQLSMALLINT>(nameLength, 255))));
    binary.push_back(IsBinaryType(type));
  }
  while (count > 0) {
    rc = SQLFetch(stmt);
    if (rc == SQL_NO_DATA) break;
    if (!SQL_SUCCEEDED(rc)) fail(rc);
    std::vector<Value> row(static_cast<std::size_t>(count));
    for (SQLUSMALLINT c = 1; c <= count; ++c) {
      Value& v = row[c - 1];
      bool ok;
      // Binary columns are kept as bytes. Every other type is read as wide text and converted per
      // member when a row is loaded.
      if (binary[c - 1]) {
        ok = ReadColumn(stmt, c, SQL_C_BINARY, &v.bytes, &v.null);
      } else {
        std::vector<SQLWCHAR> wide;
        ok = ReadColumn(stmt, c, SQL_C_WCHAR, &wide, &v.null);
        v.text = odbc::FromWide(wide.data(), wide.size());
      }
      if (!ok) fail(SQL_ERROR);
    }
    rows_.push_back(std::move(row));
  }
  SQLFreeHandle(SQL_HANDLE_STMT, stmt);
}

void RecordSet::LoadCurrent() {
  if (IsEof()) return;
  FieldExchange fx(this, FieldExchange::Operation::Load);
  DoFieldExchange(fx);
}

bool RecordSet::Open(unsigned openType, const std::u16string& sql, unsigned options) {
  // Any previous result is discarded first. The bindings are then described before Fetch, because
  // QueryText lists their columns.
  Close();
  if (!EnsureConnection()) return false;
  (void)openType;  // every type is kept as a snapshot of its rows
  readOnly_ = (options & readOnly) != 0;
  sql_ = sql.empty() ? GetDefaultSQL() : sql;
  fields_.clear();
  FieldExchange describe(this, FieldExchange::Operation::Describe);
  DoFieldExchange(describe);
  Fetch();
  // Set before LoadCurrent, because IsEof reports every closed set as at its end.
  open_ = true;
  position_ = 0;
  // seen_ counts the records reached so far: 0 for an empty result, otherwise 1 until MoveNext
  // goes further.
  seen_ = rows_.empty() ? 0 : 1;
  LoadCurrent();
  return true;
}

void RecordSet::Close() {
  // Keeps the connection, the SQL and the bindings, so Requery has no effect here and Open is
  // needed to rerun the query.
  open_ = false;
  adding_ = false;
  rows_.clear();
  columns_.clear();
  position_ = 0;
  seen_ = 0;
}

bool RecordSet::Requery() {
  if (!open_) return false;
  // Runs the query again with the current filter and sort, and any pending AddNew is dropped.
  Fetch();
  position_ = 0;
  seen_ = rows_.empty() ? 0 : 1;
  adding_ = false;
  LoadCurrent();
  return true;
}

bool RecordSet::IsEof() const { return !open_ || position_ >= static_cast<long>(rows_.size()); }
bool RecordSet::IsBof() const { return !open_ || rows_.empty() || position_ < 0; }

void RecordSet::MoveNext() {
  if (IsEof()) Fail("HY109", u"Attempt to move past the end of the record set");
  ++position_;
  // Stepping past the last row makes the set EOF without loading anything, so the members keep the
  // last row's values.
  if (position_ < static_cast<long>(rows_.size())) {
    // RecordCount never goes down. MoveFirst after three MoveNext calls still reports 4 over a
    // result of 5 rows.
    seen_ = std::max(seen_, position_ + 1);
    LoadCurrent();
  }
}

void RecordSet::MoveFirst() {
  position_ = 0;
  LoadCurrent();
}

long RecordSet::RecordCount() const { return seen_; }

void RecordSet::GetFieldValue(short index, std::u16string& value) const {
  if (IsEof() || index < 0 || index >= FieldCount()) Fail("HY109", u"No such field in the current record");
  const Value& v = rows_[static_cast<std::size_t>(position_)][static_cast<std::size_t>(index)];
  // NULL and empty text both read as "", so IsFieldNull is needed to tell them apart.
  value = v.null ? u"" : v.text;
}

bool RecordSet::IsFieldNull(short index) const {
  if (IsEof() || index < 0 || index >= FieldCount()) Fail("HY109", u"No such field in the current record");
  return rows_[static_cast<std::size_t>(position_)][static_cast<std::size_t>(index)].null;
}

bool RecordSet::CanAppend() const { return open_ && !readOnly_ && !IsSelect(sql_); }
bool RecordSet::CanUpdate() const { return CanAppend(); }

void RecordSet::AddNew() {
  if (!open_) Fail("HY010", u"The record set is not open");
  if (!CanAppend()) Fail("HY000", u"The record set is read-only");
  // Update inserts only fields it knows were assigned, and plain members cannot tell, so AddNew
  // accepts only Field<T> bindings.
  for (const auto& f : fields_)
    if (!f.tracked)
      Fail("HY000", u"The field " + f.column + u" cannot tell whether it was set: bind a classlib::Field");
  // Clears every member and its flag. Only fields assigned after this point go into the INSERT.
  FieldExchange fx(this, FieldExchange::Operation::Reset);
  DoFieldExchange(fx);
  adding_ = true;
}

void RecordSet::CancelUpdate() {
  if (!adding_) return;
  adding_ = false;
  // Reloading the current row restores the members that AddNew cleared.
  LoadCurrent();
}

bool RecordSet::Update() {
  if (!adding_) return false;
  FieldExchange collect(this, FieldExchange::Operation::Collect);
  DoFieldExchange(collect);
  std::u16string names, markers;
  std::vector<const Bound*> set;
  // Two fields assigned, [COSId] and [Name], give "INSERT INTO <table> ([COSId], [Name]) VALUES
  // (?, ?)". With none assigned, the statement uses DEFAULT VALUES.
  for (const auto& f : fields_) {
    if (!f.set) continue;
    names += (names.empty() ? u"" : u", ") + f.column;
    markers += markers.empty() ? u"?" : u", ?";
    set.push_back(&f);
  }
  std::u16string sql = u"INSERT INTO " + TableName() +
                       (set.empty() ? u" DEFAULT VALUES" : u" (" + names + u") VALUES (" + markers + u")");
  SQLHDBC dbc = static_cast<SQLHDBC>(connection->Handle());
  SQLHSTMT stmt = nullptr;
  SQLRETURN rc = SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
  if (!SQL_SUCCEEDED(rc)) throw ExceptionFromHandle(rc, SQL_HANDLE_DBC, dbc);
  std::vector<SQLWCHAR> text = odbc::Wide(sql);
  // The bound parameters point into texts and lengths, so these must stay alive and unresized
  // until SQLExecute.
  std::vector<std::vector<SQLWCHAR>> texts(set.size());
  std::vector<SQLLEN> lengths(set.size());
  rc = SQLPrepareW(stmt, text.data(), SQL_NTS);
  for (std::size_t i = 0; SQL_SUCCEEDED(rc) && i < set.size(); ++i) {
    const Bound& f = *set[i];
    SQLUSMALLINT parameter = static_cast<SQLUSMALLINT>(i + 1);
    if (f.kind == kBinary) {
      lengths[i] = static_cast<SQLLEN>(f.value.bytes.size());
      // The column size is kept at least 1, even for an empty value.
      rc = SQLBindParameter(stmt, parameter, SQL_PARAM_INPUT, SQL_C_BINARY, SQL_VARBINARY,
                            std::max<SQLULEN>(1, f.value.bytes.size()), 0,
                            const_cast<unsigned char*>(f.value.bytes.data()), lengths[i], &lengths[i]);
    } else {
      texts[i] = odbc::Wide(f.value.text);
      lengths[i] = static_cast<SQLLEN>(f.value.text.size() * sizeof(SQLWCHAR));
      // Long, bool and byte values are sent as wide decimal text with the SQL type SQL_INTEGER.
      // Only text fields are sent as SQL_WVARCHAR.
      SQLSMALLINT sqlType = f.kind == kText ? SQL_WVARCHAR : SQL_INTEGER;
      rc = SQLBindParameter(stmt, parameter, SQL_PARAM_INPUT, SQL_C_WCHAR, sqlType,
                            std::max<SQLULEN>(1, f.value.text.size()), 0, texts[i].data(),
                            static_cast<SQLLEN>(texts[i].size() * sizeof(SQLWCHAR)), &lengths[i]);
    }
  }
  // Runs only if preparing and every binding succeeded. Otherwise rc holds the first failure, and
  // the exception built from it is thrown.
  if (SQL_SUCCEEDED(rc)) rc = SQLExecute(stmt);
  if (!SQL_SUCCEEDED(rc)) {
    DatabaseException e = ExceptionFromHandle(rc, SQL_HANDLE_STMT, stmt);
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    throw e;
  }
  SQLFreeHandle(SQL_HANDLE_STMT, stmt);
  adding_ = false;
  LoadCurrent();  // the record current before AddNew is current again
  return true;
}

void RecordSet::Dump(DumpContext& dc) const {
  ObjectBase::Dump(dc);
  dc << "sql = " << sql_ << "\nfilter = " << filter << "\nsort = " << sort << "\nopen = "
     << (open_ ? "yes" : "no") << ", records = " << static_cast<long>(rows_.size()) << "\n";
}

}  // namespace classlib
