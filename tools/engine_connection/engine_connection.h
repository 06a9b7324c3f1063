// One login to a product database through the engine's own ODBC driver, in
// the ODBC 2 environment the system uses, so that what is sent on it goes
// through the driver's rewrites as the system's statements do. The
// baselines, the population and the fault overlays are sent on it.
//
// A connection names its database by the driver's parameters without the
// login: "DBF=<Windows path of the file>" on a machine, or
// "ENG=<engine>;DBN=<database>" in the test engine.
#pragma once
#include <optional>
#include <string>
#include <vector>

namespace svtool {

using EngineRow = std::vector<std::optional<std::string>>;

class EngineConnection {
 public:
  EngineConnection();
  ~EngineConnection();
  EngineConnection(const EngineConnection&) = delete;
  EngineConnection& operator=(const EngineConnection&) = delete;

  // False with the driver's message (which never holds the password).
  bool Open(const std::string& database, const std::string& user, const std::string& password,
            std::string* error);
  void Close();
  bool IsOpen() const { return open_; }

  // Runs one statement (or several joined by ';'); false with the
  // driver's diagnostic: message, native code and SQLSTATE.
  bool Exec(const std::string& sql, std::string* error);
  // The rows of a query, every value as text (NULL as nullopt).
  bool Rows(const std::string& sql, std::vector<EngineRow>* rows, std::string* error);
  // The first column of the first row ("" when there is none or it is NULL).
  bool Value(const std::string& sql, std::string* value, std::string* error);

 private:
  struct Handles;
  Handles* handles_;
  bool open_ = false;
};

// An SQL string literal: the text in single quotes, quotes doubled.
std::string SqlLiteral(const std::string& text);

// `text` with every one of `secrets` blotted out, for messages that carry a
// driver's or tool's words.
std::string Scrub(std::string text, const std::vector<std::string>& secrets);

}  // namespace svtool
