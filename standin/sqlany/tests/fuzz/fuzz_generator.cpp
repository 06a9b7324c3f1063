/*
 * Builds the fuzz's inputs from a corpus of real SQL and a seeded generator. LoadCorpus gathers
 * statements from install scripts and product schemas (split on "go" lines), from the joined
 * u"..." literals of C++ sources, from the statement-form test cases and from kExtraSeeds,
 * deduplicated in a std::set. Generator::Next then draws one of four input kinds: a statement
 * (mostly a token-level mutation of a corpus statement), a catalog call with odd name arguments, a
 * statement with random parameter bindings, or a connection. Text can also get units that break
 * UTF-16, and connection strings are kept inside what the driver manager itself can read.
 */
#include "fuzz_generator.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>

#include "../statement_form_cases.h"
#include "connect_attributes.h"
#include "sql_tokens.h"
#include "win/text.h"

namespace sqlany_fuzz {

namespace {

namespace fs = std::filesystem;

// Reads the file in binary, so "\r" stays in the text; ScriptStatements strips it when it looks
// for "go".
std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The statements of an install script or a product schema: separated by
// lines that hold only "go".
std::vector<std::string> ScriptStatements(const std::string& text) {
  std::vector<std::string> out;
  std::string current, line;
  std::istringstream in(text);
  while (std::getline(in, line)) {
    // Spaces, tabs and carriage returns are removed and the case is ignored, so a line such as "
    // Go \r" also separates statements.
    std::string bare = line;
    bare.erase(std::remove_if(bare.begin(), bare.end(), [](char c) { return c == ' ' || c == '\t' || c == '\r'; }),
               bare.end());
    if (sqlany::Upper(bare) == "GO") {
      // A part with nothing but whitespace, as between two adjacent "go" lines, is not kept.
      if (current.find_first_not_of(" \t\r\n") != std::string::npos) out.push_back(current);
      current.clear();
    } else {
      current += line + "\n";
    }
  }
  // Text after the last "go" line is never pushed, so only statements that a "go" line closes are
  // returned.
  return out;
}

// The SQL texts of a C++ source: each run of adjacent u"..." literals
// (raw ones too) joined, escapes read.
std::vector<std::string> SourceLiterals(const std::string& text) {
  std::vector<std::string> out;
  std::string current;
  std::size_t i = 0;
  // Keeps a joined text only when it has at least 8 characters and starts with a letter: u"SELECT
  // 1" (8 characters) is kept, u"a" or u" x" is dropped.
  auto flush = [&] {
    if (current.size() >= 8 && std::isalpha(static_cast<unsigned char>(current[0]))) out.push_back(current);
    current.clear();
  };
  while (i < text.size()) {
    // A raw literal uR"d(...)d": its closing ")d\"" is built from the delimiter, so uR"x(a)b)x"
    // yields "a)b".
    if (text.compare(i, 3, "uR\"") == 0) {
      std::size_t open = text.find('(', i + 3);
      // An unclosed raw literal ends the scan; the flush after the loop still keeps what was
      // gathered.
      if (open == std::string::npos) break;
      std::string close = std::string(")").append(text, i + 3, open - i - 3).append("\"");
      std::size_t end = text.find(close, open);
      if (end == std::string::npos) break;
      current += text.substr(open + 1, end - open - 1);
      i = end + close.size();
    } else if (text.compare(i, 2, "u\"") == 0 && (i == 0 || !std::isalnum(static_cast<unsigned char>(text[i - 1])))) {
      std::size_t j = i + 2;
      for (; j < text.size() && text[j] != '"'; ++j) {
        if (text[j] != '\\' || j + 1 >= text.size()) {
          current += text[j];
          continue;
        }
        char e = text[++j];
        current += e == 'n' ? '\n' : e == 't' ? '\t' : e;
      }
      // Steps past the closing quote; an unclosed literal takes the rest of the text.
      i = j + 1;
    } else {
      // A non-blank character outside a literal, such as '+' in u"a" + u"b", ends the current run,
      // so those two literals stay apart.
      bool blank = std::isspace(static_cast<unsigned char>(text[i]));
      if (!blank && !current.empty()) flush();
      ++i;
    }
    // Literals separated only by whitespace are joined; when the next non-blank text does not
    // start another literal, the run ends here.
    std::size_t next = text.find_first_not_of(" \t\r\n", i);
    if (next == std::string::npos || (text.compare(next, 2, "u\"") != 0 && text.compare(next, 3, "uR\"") != 0))
      flush();
  }
  flush();
  return out;
}

// Forms that the sources hold few of, and the escapes of ODBC.
const char* const kExtraSeeds[] = {
    "SELECT @@identity",
    "INSERT INTO fz_keep.r VALUES (1); SELECT @@identity",
    "sp_password @caller_pwd = 'a', @new_pwd = 'b'",
    "EXEC sp_addlogin 'u', 'p'",
    "ALTER DBSPACE SYSTEM ADD 10 MB",
    "ALTER DBSPACE TRANSLOG ADD 3",
    "ALTER TABLE vorn.QMCOS MODIFY CustID integer NOT NULL DEFAULT 0",
    "ALTER TABLE vorn.QMCOS DELETE CustID, ADD X varchar(10), RENAME Y TO Z",
    "CREATE TABLE vorn.FzT (a integer, CONSTRAINT c PRIMARY KEY (a), FOREIGN KEY r (a) REFERENCES vorn.QMCOS (COSId))",
    "LOAD TABLE vorn.QMCOS FROM 'D:\\\\Data\\\\none.txt' DELIMITED BY '\\x09' QUOTES OFF",
    "SELECT {fn ucase('a')}, {d '2001-02-03'}, {ts '2001-02-03 04:05:06'}",
    "{call dbo.sp_password('a', 'b')}",
    "{?= call vorn.f(1)}",
    "SELECT * FROM {oj vorn.QMCOS LEFT OUTER JOIN vorn.QMMBoxUser ON 1 = 1}",
    "SELECT 'a' LIKE 'b' {escape '\\'}",
    "SELECT {fn convert(1, SQL_VARCHAR)}",
    "SELECT {INTERVAL '1' DAY}",
    "select count (table_id) from systable where count <> 0",
    "SELECT name FROM dbo.sysobjects WHERE name = 'QMCOS'",
    "CHECKPOINT",
    "GRANT CONNECT TO fzuser IDENTIFIED BY \"x\"",
    "CREATE TRIGGER fz AFTER INSERT ORDER 3 ON vorn.QMCOS FOR EACH ROW EXECUTE FUNCTION vorn.f()",
    "SELECT 0x00ff, '\\x0A\\xFF', [vorn].[QMCOS].\"COSId\" FROM [vorn].[QMCOS] // comment",
};

// Texts that unbalance a statement, the rewrite's own words, and ODBC's
// escapes, put in where they do not belong.
const char* const kUnbalancers[] = {"(", ")", "[", "]", "'", "\"", "/*", "*/", "--", "//", "$$", "$a$",
                                    "{", "}", ";", ",", "\\", "E'\\'", "U&'", "?", "@", "@@", "\n"};
// Inserted between tokens, padded with spaces in one mutation and bare in another, so they can
// also glue onto their neighbours.
const char* const kRewriteWords[] = {
    "MODIFY", "DELETE", "ADD", "DROP", "RENAME", "PRIMARY KEY", "FOREIGN KEY", "CONSTRAINT", "REFERENCES",
    "IDENTIFIED BY", "GRANT", "REVOKE", "CONNECT", "DBA", "RESOURCE", "GROUP", "MEMBERSHIP IN GROUP", "TO",
    "DATATYPE", "DOMAIN", "DBSPACE", "CHECKPOINT", "ORDER", "ORDER 99999", "LOAD TABLE", "FROM", "FORMAT",
    "DELIMITED BY", "ESCAPES ON", "QUOTES", "STRIP", "WITH CHECKPOINT", "PCTFREE", "AUTOINCREMENT",
    "IDENTITY", "DEFAULT", "@@identity", "@@IDENTITY", "@@rowcount", "@value", "@a=", "@a =", "SP_PASSWORD",
    "EXEC", "CALL", "UNSIGNED", "LONG VARCHAR", "VARCHAR(", "CHAR(99999999999)", "VARCHAR(0)", "BINARY(",
    "TINYINT", "KB", "MB", "GB", "TB", "PAGES", "18446744073709551616", "-1", "99999999999999999999",
    "9223372036854775807", "IN SYSTEM", "INSERT", "VALUES", "INTO", "ON", "TABLE", "ALTER", "CREATE",
    "TRIGGER", "INDEX", "UNIQUE", "CHECK ON COMMIT", "CURRENT TIMESTAMP", "SET", "WHERE", "NULL", "NOT",
};
const char* const kEscapes[] = {"{fn ", "{call ", "{?= call ", "{oj ", "{d '", "{t '", "{ts '", "{escape '",
                                "{INTERVAL ", "{fn convert(", "{fn ucase(", "{", "}", "{}", "{fn}", "{call}"};
// Include malformed forms (a bare prefix, a non-hex digit, a sign, a space, a doubled prefix).
const char* const kHexLiterals[] = {"0x", "0x0", "0xABC", "0xg1", "0X00ff", "0x-1", "0x 12", "0x0x0"};

// Characters that break UTF-16 text, or that a conversion trips on.
const char16_t kBrokenUnits[] = {0x0000, 0xD800, 0xDBFF, 0xDC00, 0xDFFF, 0xFFFF, 0xFEFF, 0xFFFD, 0x0130, 0x00DF};

// The driver manager reads a connection string's DSN, DRIVER and FILEDSN
// itself, into buffers of a data source name's size that it overruns
// (and aborts) with a longer one: that is the driver manager's, before the
// driver is called, so the fuzz gives it none.
constexpr std::size_t kDriverManagerName = 32;

// Returns false when a DSN, DRIVER or FILEDSN value is longer than 32 characters; Connect then
// drops the mutation that produced it.
bool DriverManagerReads(const std::string& connect) {
  for (const auto& [key, value] : sqlany::ParseConnectString(connect))
    if ((key == "DSN" || key == "DRIVER" || key == "FILEDSN") && value.size() > kDriverManagerName) return false;
  return true;
}

}  // namespace

// The std::set removes duplicates and orders the statements, so the corpus order does not depend
// on the order in which directories are listed.
std::vector<std::string> LoadCorpus(const std::string& sourceDir) {
  std::set<std::string> statements;
  auto addAll = [&](const std::vector<std::string>& found) { statements.insert(found.begin(), found.end()); };
  // Each directory walk reports errors through this code instead of throwing; a missing folder
  // just ends its loop, and the next constructor clears the code on success.
  std::error_code error;
  const fs::path root(sourceDir);
  // The ".sql" extension is matched in any case, while ".cpp" below is matched exactly.
  for (const char* folder : {"machines/install-kit", "machines/schemas"})
    for (auto it = fs::recursive_directory_iterator(root / folder, error); !error && it != fs::end(it);
         it.increment(error))
      if (it->is_regular_file() && sqlany::Lower(it->path().extension().string()) == ".sql")
        addAll(ScriptStatements(ReadAll(it->path())));
  for (auto it = fs::recursive_directory_iterator(root / "dbcomponent/src", error); !error && it != fs::end(it);
       it.increment(error))
    if (it->is_regular_file() && it->path().extension() == ".cpp") addAll(SourceLiterals(ReadAll(it->path())));
  for (const auto& form : sqlany_test::kStatementForms) statements.insert(form.input);
  statements.insert(std::begin(kExtraSeeds), std::end(kExtraSeeds));
  return {statements.begin(), statements.end()};
}

// An empty corpus is replaced by kExtraSeeds, so the corpus is never empty.
Generator::Generator(std::uint64_t seed, std::vector<std::string> corpus, Target target)
    : random_(seed), corpus_(std::move(corpus)), target_(std::move(target)) {
  if (corpus_.empty()) corpus_.assign(std::begin(kExtraSeeds), std::end(kExtraSeeds));
}

// Of Below(100)'s values, 0–69 choose a statement, 70–81 a catalog call, 82–93 a binding and 94–99
// a connection.
Input Generator::Next() {
  std::size_t roll = Below(100);
  if (roll < 70) return Statement();
  if (roll < 82) return CatalogCall();
  if (roll < 94) return Binding();
  return Connect();
}

// The lengths run from empty through typical limits (63/64/65, 255/256) up to 10000; the name is
// then bracketed in one case of four, double-quoted in one, and left bare in two.
std::string Generator::Identifier() {
  static const std::size_t kLengths[] = {0, 1, 2, 30, 63, 64, 65, 128, 255, 256, 1000, 10000};
  std::size_t length = Pick(kLengths);
  std::string name;
  for (std::size_t i = 0; i < length; ++i) name += static_cast<char>("abcXYZ_09@#$\"'[]é"[Below(17)]);
  switch (Below(4)) {
    case 0: return "[" + name + "]";
    case 1: return "\"" + name + "\"";
    default: return name;
  }
}

// Works on the tokens' texts and joins them with nothing between, applying one to four mutations.
std::string Generator::MutatedText() {
  std::vector<std::string> pieces;
  for (const auto& t : sqlany::Tokenize(AnyStatement())) pieces.push_back(t.text);
  // An empty placeholder keeps pieces[in] valid when the statement has no tokens.
  if (pieces.empty()) pieces.push_back("");
  std::size_t mutations = 1 + Below(4);
  for (std::size_t m = 0; m < mutations; ++m) {
    // at may equal size (insert at the end), while in is clamped to the last piece for replace or
    // erase: with 3 pieces, at 3 gives in 2.
    std::size_t at = Below(pieces.size() + 1);
    std::size_t in = std::min(at, pieces.size() - 1);
    switch (Below(15)) {
      // Erasing can empty the vector; the check after the switch puts the placeholder back.
      case 0: pieces.erase(pieces.begin() + static_cast<std::ptrdiff_t>(in)); break;
      case 1: pieces.insert(pieces.begin() + static_cast<std::ptrdiff_t>(in), pieces[in]); break;
      case 2: std::swap(pieces[in], pieces[Below(pieces.size())]); break;
      case 3: pieces.insert(pieces.begin() + static_cast<std::ptrdiff_t>(at), Pick(kUnbalancers)); break;
      case 4: {
        std::string hex = Pick(kHexLiterals);
        // One time in five (if Chance(20) means that) the hex literal is instead 1 to 5000 copies
        // of a single hex digit after "0x".
        if (Chance(20)) hex = "0x" + std::string(1 + Below(5000), "0123456789abcdefABCDEF"[Below(22)]);
        pieces[in] = hex;
        break;
      }
      case 5: pieces[in] = Identifier(); break;
      case 6: pieces.insert(pieces.begin() + static_cast<std::ptrdiff_t>(at), " " + std::string(Pick(kRewriteWords)) + " "); break;
      // The run copies up to width pieces from in; the loop stops once the text reaches 1 MiB,
      // checked before each append, so it can go slightly past that.
      case 7: {  // a long repetition of a few tokens
        std::size_t width = 1 + Below(4);
        std::string run;
        for (std::size_t k = in; k < std::min(pieces.size(), in + width); ++k) run += pieces[k];
        std::size_t times = Chance(30) ? 1000 + Below(30000) : 2 + Below(50);
        std::string repeated;
        for (std::size_t k = 0; k < times && repeated.size() < (1 << 20); ++k) repeated += run + " ";
        pieces[in] = repeated;
        break;
      }
      case 8: pieces.insert(pieces.begin() + static_cast<std::ptrdiff_t>(at), Pick(kEscapes)); break;
      case 9: {  // glue two tokens together, as "SELECT@@identity"
        // Removes the next piece only when it starts with whitespace, joining in's piece to the
        // one after it.
        if (in + 1 < pieces.size() && !pieces[in + 1].empty() &&
            std::isspace(static_cast<unsigned char>(pieces[in + 1][0])))
          pieces.erase(pieces.begin() + static_cast<std::ptrdiff_t>(in) + 1);
        break;
      }
      case 10: {  // a piece of another statement
        auto other = sqlany::Tokenize(AnyStatement());
        if (!other.empty()) {
          // Copies up to 8 consecutive tokens; at++ keeps them in their original order.
          std::size_t from = Below(other.size()), n = 1 + Below(8);
          for (std::size_t k = from; k < std::min(other.size(), from + n); ++k)
            pieces.insert(pieces.begin() + static_cast<std::ptrdiff_t>(at++), other[k].text);
        }
        break;
      }
      case 11: {
        std::string& p = pieces[in];
        for (auto& c : p) c = Chance(50) ? static_cast<char>(std::toupper(static_cast<unsigned char>(c)))
                                         : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        break;
      }
      case 12: pieces.push_back("; " + AnyStatement()); break;  // a batch
      // Only one time in ten does this case add anything: a 1 MiB comment.
      case 13: if (Chance(10)) pieces.push_back(" /*" + std::string(1 << 20, 'x') + "*/"); break;
      default: pieces.insert(pieces.begin() + static_cast<std::ptrdiff_t>(at), Pick(kRewriteWords)); break;
    }
    if (pieces.empty()) pieces.push_back("");
  }
  std::string text;
  for (const auto& p : pieces) text += p;
  return text;
}

// One to three units, each overwriting an existing unit at a random position or inserted there (at
// the end too); an empty text always gets insertions.
std::u16string Generator::BrokenUtf16(std::u16string text) {
  std::size_t n = 1 + Below(3);
  for (std::size_t k = 0; k < n; ++k) {
    std::size_t at = Below(text.size() + 1);
    char16_t unit = Pick(kBrokenUnits);
    if (Chance(30) && at < text.size()) text[at] = unit;
    else text.insert(text.begin() + static_cast<std::ptrdiff_t>(at), unit);
  }
  return text;
}

// Below(100) values 0–81 run the text directly, 82–93 prepared, and 94–99 through the native-SQL
// path.
Input Generator::Statement() {
  Input input;
  input.kind = InputKind::kStatement;
  std::size_t roll = Below(100);
  input.run = roll < 82 ? Run::kDirect : roll < 94 ? Run::kPrepared : Run::kNativeSql;
  // A corpus statement is used unmutated only with Chance(8); all other times it is mutated.
  input.text = win::FromUtf8(Chance(8) ? AnyStatement() : MutatedText());
  if (Chance(12)) input.text = BrokenUtf16(std::move(input.text));
  input.metadataId = Chance(30);  // a prepared one is described before it runs
  return input;
}

// The names mix LIKE patterns and their escapes, case variants of real schemas and tables, quotes,
// brackets and characters whose case mapping changes their length.
std::u16string Generator::NameArgument() {
  static const char* const kNames[] = {"", "%", "_", "%%", "\\%", "\\", "\\_%", "vorn", "VORN", "fz_keep", "FZ_KEEP",
                                       "r", "R", "n", "N", "qmcos", "QMCOS", "QMCos", "Fz%", "fz\\_keep", "sys", "dbo",
                                       "public", "pg_catalog", "information_schema", "TABLE", "VIEW",
                                       "'TABLE','VIEW'", "SYSTEM TABLE", "a'b", "a\"b", "[x]", "İ", "é", "ß",
                                       "sp_password", "sa_%", "%identity%"};
  std::u16string name = win::FromUtf8(Pick(kNames));
  // Sometimes replaced by up to 10000 copies of one of "aZ_%", which also makes very long
  // patterns.
  if (Chance(10)) name = win::FromUtf8(std::string(Below(10001), "aZ_%"[Below(4)]));
  if (Chance(15)) name = BrokenUtf16(std::move(name));
  return name;
}

// kArguments is indexed by the Catalog value, so its order has to follow the enum's order.
Input Generator::CatalogCall() {
  // The name arguments of each call (catalog first), as in kCatalogNames.
  static const std::size_t kArguments[] = {4, 4, 3, 6, 3, 3, 4, 3, 3, 4, 0};
  Input input;
  input.kind = InputKind::kCatalog;
  input.catalog = static_cast<Catalog>(Below(static_cast<std::size_t>(Catalog::kCount)));
  for (std::size_t i = 0; i < kArguments[static_cast<std::size_t>(input.catalog)]; ++i) {
    CatalogArgument a;
    a.null = Chance(30);
    if (!a.null) {
      a.text = NameArgument();
      // Text with an embedded NUL is never marked as terminated; other text is marked with
      // Chance(70).
      a.terminated = a.text.find(u'\0') == std::u16string::npos && Chance(70);
    }
    input.arguments.push_back(std::move(a));
  }
  // Options include negative and out-of-range values next to small valid-looking ones.
  static const std::int16_t kOptions[] = {0, 1, 2, 4, 5, 12, -1, -4, -9, -11, 91, 93, 99, 12345, -9999};
  input.option = Pick(kOptions);
  input.metadataId = Chance(15);
  return input;
}

// The parameter number is usually within 1..markers (1 when there are none); otherwise it is
// mostly 1 to 3 past the last marker, else 0. With 2 markers: 1–2, 3–5 or 0.
Parameter Generator::RandomParameter(std::size_t markers) {
  static const std::int16_t kCTypes[] = {1, -8, 4, -16, -18, 5, -15, 7, 8, -7, -6, -26, -25, -27, -2,
                                         9, 10, 11, 91, 92, 93, 2, -11, 99, 0, 12345, -9999};
  static const std::int16_t kSqlTypes[] = {1, 12, -1, -8, -9, -10, 4, 5, -5, -6, -7, 7, 6, 8, 2, 3, -2, -3,
                                           -4, 9, 10, 11, 91, 92, 93, -11, 0, 12345, -9999, 100};
  // Sizes reach 2^31 and the largest signed 64-bit value, beyond any real buffer.
  static const std::uint64_t kSizes[] = {0, 1, 10, 255, 4000, 8000, 2147483648ULL, 9223372036854775807ULL};
  static const std::int16_t kDigits[] = {0, 2, 10, -1, 100};
  static const std::int16_t kDirections[] = {1, 1, 1, 1, 1, 2, 4, 0, 7};
  Parameter p;
  p.number = static_cast<std::uint16_t>(Chance(85) ? 1 + Below(std::max<std::size_t>(markers, 1))
                                                   : Chance(80) ? markers + 1 + Below(3) : 0);
  p.direction = Pick(kDirections);
  p.cType = Pick(kCTypes);
  p.sqlType = Pick(kSqlTypes);
  p.size = Pick(kSizes);
  p.digits = Pick(kDigits);
  // Values are mostly 0 to 40 bytes, sometimes 5000, mixing printable characters with arbitrary
  // bytes.
  std::size_t length = Chance(5) ? 5000 : Below(41);
  for (std::size_t i = 0; i < length; ++i)
    p.value += Chance(70) ? static_cast<char>("0123456789-.:abcXYZ "[Below(20)]) : static_cast<char>(Below(256));
  static const std::int64_t kIndicators[] = {-3, -3, -1, 0, -2, -110, -5, -7};
  // Rolls 0–2 give the value's exact length, 3 a random length no longer than the value, and 4–9 a
  // value from kIndicators (-3 is listed twice, so it comes up more often).
  std::int64_t roll = static_cast<std::int64_t>(Below(10));
  p.indicator = roll < 3 ? static_cast<std::int64_t>(p.value.size())
                         : roll < 4 ? static_cast<std::int64_t>(Below(p.value.size() + 1)) : Pick(kIndicators);
  return p;
}

Input Generator::Binding() {
  static const char* const kStatements[] = {
      "SELECT ?", "SELECT ?, ?", "SELECT ? FROM fz_keep.r", "INSERT INTO fz_keep.r VALUES (?)",
      "SELECT n FROM fz_keep.r WHERE n = ?", "SELECT CAST(? AS bytea)", "SELECT ? || ?", "SELECT ?::integer",
      "SELECT 1 WHERE ? IS NULL", "SELECT * FROM dbo.sysobjects WHERE name = ?", "SELECT ?, '?', \"?\" -- ?",
      "UPDATE fz_keep.r SET n = ? WHERE n = ?", "SELECT {fn ucase(?)}", "{call vorn.nothing(?)}", "SELECT $1",
  };
  Input input;
  input.kind = InputKind::kBinding;
  input.run = Chance(50) ? Run::kDirect : Run::kPrepared;
  input.bindBeforePrepare = Chance(50);
  input.metadataId = Chance(30);
  std::string text = Pick(kStatements);
  // Turns number and string tokens of a corpus statement into '?' markers, each with Chance(60).
  if (Chance(25)) {  // a statement of the sources with its literals as markers
    text.clear();
    for (const auto& t : sqlany::Tokenize(AnyStatement()))
      text += (t.kind == sqlany::TokenKind::Number || t.kind == sqlany::TokenKind::String) && Chance(60) ? "?" : t.text;
  }
  // Counts every '?', including ones inside quotes or comments: "SELECT ?, '?', \"?\" -- ?" counts
  // 4, which RandomParameter then treats as markers.
  std::size_t markers = static_cast<std::size_t>(std::count(text.begin(), text.end(), '?'));
  input.text = win::FromUtf8(text);
  // Zero to four parameters, whatever the marker count.
  std::size_t count = Below(5);
  for (std::size_t i = 0; i < count; ++i) input.parameters.push_back(RandomParameter(markers));
  return input;
}

Input Generator::Connect() {
  Input input;
  input.kind = InputKind::kConnect;
  const Target& t = target_;
  // This form sets run to kPrepared and passes the data source, user and password as three
  // separate arguments instead of a connection string.
  if (Chance(15)) {  // SQLConnectW: data source, user, password
    input.run = Run::kPrepared;
    const std::string parts[] = {t.dsn, t.user, t.password};
    for (const std::string& part : parts) {
      CatalogArgument a;
      a.null = Chance(10);
      a.text = win::FromUtf8(Chance(70) ? part : Identifier());
      if (Chance(15)) a.text = BrokenUtf16(std::move(a.text));
      // Only the first part, the data source, is cut to the 32-character limit that
      // DriverManagerReads enforces for strings.
      if (&part == &parts[0] && a.text.size() > kDriverManagerName) a.text.resize(kDriverManagerName);
      a.terminated = a.text.find(u'\0') == std::u16string::npos && Chance(70);
      input.arguments.push_back(std::move(a));
    }
    return input;
  }
  const std::string bases[] = {
      "DSN=" + t.dsn + ";UID=" + t.user + ";PWD=" + t.password,
      "DRIVER={Adaptive Server Anywhere 7.0};UID=" + t.user + ";PWD=" + t.password + ";ENG=TEST_SQLANY;DBF=" +
          t.databaseFile,
      "DSN=" + t.dsn + ";UserID=" + t.user + ";Password=" + t.password + ";DBN=" + t.databaseName,
      "ODBC;DSN=" + t.dsn + ";UID=" + t.user + ";PWD={" + t.password + "}",
  };
  static const char* const kKeys[] = {"UID", "PWD", "DBN", "DBF", "ENG", "DSN", "START", "ASTOP", "INT", "DBG",
                                      "LINKS", "CS", "ENP", "CON", "DBS", "LOG", "UNC", "Password", "DatabaseFile",
                                      "EngineName", "FILEDSN", "DRIVER", "", "X"};
  static const char* const kValues[] = {"", "{", "}", "{}}", "{a;b}", "{unclosed", "YES", "no", "1", ";",
                                        "=", "D:\\Orvane\\database\\none.db", "C:\\..\\..\\..\\etc\\passwd",
                                        "\\\\host\\share\\x.db", "TEST_SQLANY", "other", "dba", "kvt", "SHMEM"};
  std::string text = Pick(bases);
  std::size_t mutations = Below(4);
  for (std::size_t m = 0; m < mutations; ++m) {
    std::string before = text;
    // A value is mostly one from kValues; otherwise a run of one character from "pw;{}=", 100000
    // long in 30% of those cases, else shorter than 2000.
    std::string value = Chance(20) ? std::string(Chance(30) ? 100000 : Below(2000), "pw;{}="[Below(6)])
                                   : std::string(Pick(kValues));
    switch (Below(5)) {
      case 0: text += ";" + std::string(Pick(kKeys)) + "=" + value; break;
      case 1: text = std::string(Pick(kKeys)) + "=" + value + ";" + text; break;
      // Erases 1 to 8 characters from a random position; erase stops at the end of the text.
      case 2: if (!text.empty()) text.erase(Below(text.size()), 1 + Below(8)); break;
      case 3: text.insert(Below(text.size() + 1), Pick(kUnbalancers)); break;
      // Appends a 100000-character password.
      default: text += ";PWD=" + std::string(100000, 'p'); break;
    }
    if (!DriverManagerReads(text)) text = before;
  }
  input.text = win::FromUtf8(text);
  if (Chance(15)) input.text = BrokenUtf16(std::move(input.text));
  return input;
}

}  // namespace sqlany_fuzz
