#include "case_runner.h"

#include "odbc_session.h"

namespace sqlany_folds {

using sqlany_test::OdbcSession;

namespace {

// The row versions vorn.box holds: each update of its few rows adds a
// version of each in the same page, so a batch that folded leaves fewer.
constexpr const char* kVersions = "SELECT coalesce(max((ctid::text::point)[1]), 0)::integer FROM vorn.box";

// The schema the cases fill, and whether it holds anything of its own.
constexpr const char* kSchemaState =
    "SELECT n.nspowner::regrole::text, coalesce(n.nspacl::text, ''), "
    "(SELECT count(*) FROM pg_class c WHERE c.relnamespace = n.oid) + "
    "(SELECT count(*) FROM pg_proc p WHERE p.pronamespace = n.oid) + "
    "(SELECT count(*) FROM pg_type t WHERE t.typnamespace = n.oid) FROM pg_namespace n WHERE n.nspname = 'vorn'";

// Its grants to others than its owner, as statements that make them again, in
// their order (which the privileges' text shows).
constexpr const char* kSchemaGrants =
    "SELECT format('GRANT %s ON SCHEMA vorn TO %s', a.privilege_type, CASE WHEN a.grantee = 0 THEN 'PUBLIC' "
    "ELSE quote_ident(a.grantee::regrole::text) END) FROM pg_namespace n, aclexplode(n.nspacl) WITH ORDINALITY "
    "a(grantor, grantee, privilege_type, is_grantable, k) WHERE n.nspname = 'vorn' AND a.grantee <> n.nspowner "
    "ORDER BY a.k";

Answer Failure(std::size_t statement, const sqlany_test::Diag& diag) {
  return {false, statement, diag.sqlstate, diag.native, diag.message};
}

bool Succeeded(SQLRETURN rc) { return SQL_SUCCEEDED(rc) || rc == SQL_NO_DATA; }

// The statements one by one on the session, each committed at once, until
// one fails.
Answer OneAfterAnother(OdbcSession& session, const std::vector<std::string>& statements) {
  for (std::size_t i = 0; i < statements.size(); ++i)
    if (!Succeeded(session.Exec(statements[i]))) return Failure(i + 1, session.Last());
  return {};
}

}  // namespace

std::string Answer::Text() const {
  if (ok) return "success";
  return (statement ? "statement " + std::to_string(statement) : std::string("the batch")) + " failed: " + sqlstate +
         " " + std::to_string(native) + " " + message;
}

struct DatabasePair::Side {
  Side(const svtest::TestMachine& machine, const char* dsn) : db(machine, dsn) {}
  svtest::TestDatabase db;
  std::unique_ptr<sqlany::AdminSession> admin, snapshots;
  // One connection for every case, as the trial keeps one for its batches.
  OdbcSession odbc;
  bool connected = false;

  bool Exec(const std::string& sql, std::string* error) {
    if (admin->Exec(sql, error)) return true;
    *error = sql + ": " + *error;
    return false;
  }
  int Versions() {
    std::vector<sqlany::Row> rows;
    std::string error;
    return admin->Query(kVersions, {}, &rows, &error) && !rows.empty() && rows[0][0] ? std::stoi(*rows[0][0]) : 0;
  }
  svtest::DatabaseSnapshot Snapshot() { return snapshots ? svtest::SnapshotOf(*snapshots) : svtest::DatabaseSnapshot{}; }

  // Marked thrown away, the character types the cases name made beforehand
  // (the driver would make them, outside the schemas compared, as a
  // statement names them), a statement that never ends failing instead.
  void Open() {
    svtest::MarkThrownAway(db.Name());
    std::string error;
    const std::string socket = svtest::TestEngine::Get().SocketDir();
    admin = sqlany::AdminSession::Connect(socket, db.Name(), &error);
    snapshots = sqlany::AdminSession::Connect(socket, db.Name(), &error);
    if (!admin || !snapshots) {
      ADD_FAILURE() << error;
      return;
    }
    if (!Exec("CALL svcompat.sa_char_types(ARRAY[10, 20]); ALTER DATABASE " + admin->Identifier(db.Name()) +
                  " SET statement_timeout = '60s'",
              &error))
      ADD_FAILURE() << error;
    connected = SQL_SUCCEEDED(odbc.Connect(db.ConnectString()));
    if (!connected) ADD_FAILURE() << "cannot connect to " << db.Name() << ": " << odbc.Last().message;
  }
};

DatabasePair::DatabasePair(const svtest::TestMachine& machine)
    : issued_(std::make_unique<Side>(machine, "issued")), batched_(std::make_unique<Side>(machine, "batched")) {
  issued_->Open();
  batched_->Open();
  std::vector<sqlany::Row> state, grants;
  std::string error;
  if (!issued_->admin || !issued_->admin->Query(kSchemaState, {}, &state, &error) || state.size() != 1 ||
      !issued_->admin->Query(kSchemaGrants, {}, &grants, &error)) {
    ADD_FAILURE() << "the schema vorn cannot be read: " << error;
    return;
  }
  EXPECT_EQ(state[0][2].value_or(""), "0") << "the template's schema vorn holds objects, which the cases would drop";
  schemaOwner_ = state[0][0].value_or("");
  schemaAcl_ = state[0][1].value_or("");
  for (const auto& g : grants) schemaGrants_.push_back(g[0].value_or(""));
}

DatabasePair::~DatabasePair() = default;

// Every event trigger first: they would log the drop.
bool DatabasePair::Empty(Side& side, std::string* error) {
  std::string sql =
      "DO $$DECLARE r record; BEGIN FOR r IN SELECT evtname FROM pg_event_trigger LOOP "
      "EXECUTE format('DROP EVENT TRIGGER %I', r.evtname); END LOOP; END$$; "
      "DROP SCHEMA vorn CASCADE; CREATE SCHEMA vorn AUTHORIZATION " + side.admin->Identifier(schemaOwner_) + "; ";
  for (const auto& grant : schemaGrants_) sql += grant + "; ";
  if (!side.Exec(sql, error)) return false;
  std::vector<sqlany::Row> state;
  if (!side.admin->Query(kSchemaState, {}, &state, error)) return false;
  if (state.size() == 1 && state[0][0].value_or("") == schemaOwner_ && state[0][1].value_or("") == schemaAcl_)
    return true;
  *error = "the schema vorn was not made again as the template has it: " + schemaOwner_ + " " + schemaAcl_ + " became " +
           (state.empty() ? "nothing" : state[0][0].value_or("") + " " + state[0][1].value_or(""));
  return false;
}

bool DatabasePair::Prepare(std::vector<CatalogObject>* catalog, std::string* error) {
  if (!issued_->admin || !batched_->admin || !issued_->connected || !batched_->connected) {
    *error = "the databases are not both open";
    return false;
  }
  if (!Empty(*issued_, error) || !Empty(*batched_, error)) return false;
  for (auto& object : *catalog) {
    // A failed transaction takes its SET ROLE with it.
    const std::string sql = object.superuser ? object.sql : "SET ROLE dba; " + object.sql + "; RESET ROLE";
    std::string other;
    object.refused.clear();
    const bool issued = issued_->admin->Exec(sql, &object.refused);
    if (batched_->admin->Exec(sql, &other) != issued) {
      *error = "made on one database only: " + sql + ": " + object.refused + other;
      return false;
    }
    if (!issued && &object == &catalog->front()) {
      *error = "the table cannot be made: " + object.refused;
      return false;
    }
  }
  return true;
}

OneByOneOutcome DatabasePair::OneByOne(const std::vector<std::string>& statements) {
  OneByOneOutcome out;
  out.answer = OneAfterAnother(issued_->odbc, statements);
  out.versions = issued_->Versions();
  out.after = issued_->Snapshot();
  return out;
}

BatchedOutcome DatabasePair::Batched(const std::vector<std::string>& statements) {
  BatchedOutcome out;
  out.before = batched_->Snapshot();
  if (!Succeeded(batched_->odbc.Exec(BatchText(statements)))) out.batch = Failure(0, batched_->odbc.Last());
  out.versions = batched_->Versions();
  if (!out.batch.ok) {
    out.failed = batched_->Snapshot();
    out.answer = OneAfterAnother(batched_->odbc, statements);
  }
  out.after = batched_->Snapshot();
  return out;
}

}  // namespace sqlany_folds
