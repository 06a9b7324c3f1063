#include "fault_overlays.h"

#include <set>

namespace svtool {

constexpr const char* kAdminUserId = "'\\x20e2b463f919cf11abfd0020af3dfd34'::bytea";
constexpr const char* kSyncAdminUserId = "'\\xa7f02a47a16711d5a86300b0d04359a4'::bytea";

// The administrator's session to the database, with the database's rules
// on (Normal) or off (Raw: no trigger, no key check).
class FaultSession {
 public:
  explicit FaultSession(const svcatalog::Query& query) : query_(query) {}

  bool Raw(std::string* error) { return Exec("SET session_replication_role = replica", error); }
  bool Normal(std::string* error) { return Exec("SET session_replication_role = DEFAULT", error); }

  bool Exec(const std::string& sql, std::string* error) {
    std::vector<svcatalog::Row> rows;
    if (query_(sql, &rows, error)) return true;
    *error += " (in: " + sql.substr(0, 160) + ")";
    return false;
  }
  bool Value(const std::string& sql, std::string* value, std::string* error) {
    std::vector<svcatalog::Row> rows;
    if (!query_(sql, &rows, error)) return false;
    *value = !rows.empty() && !rows[0].empty() && rows[0][0] ? *rows[0][0] : "";
    return true;
  }
  bool Rows(const std::string& sql, std::vector<svcatalog::Row>* rows, std::string* error) {
    return query_(sql, rows, error);
  }
  // Whether a query gives a row.
  bool Any(const std::string& sql, bool* any, std::string* error) {
    std::vector<svcatalog::Row> rows;
    if (!query_(sql, &rows, error)) return false;
    *any = !rows.empty();
    return true;
  }
  bool HasColumn(const std::string& table, const std::string& column, bool* has, std::string* error) {
    return Any("SELECT 1 FROM pg_attribute WHERE attrelid = to_regclass('vorn." + table + "') AND attname = '" +
                   column + "' AND NOT attisdropped",
               has, error);
  }
  bool HasTable(const std::string& table, bool* has, std::string* error) {
    return Any("SELECT 1 FROM pg_class WHERE oid = to_regclass('vorn." + table + "')", has, error);
  }

  // Mailbox `from` becomes `to` with every row that follows it (by a key or
  // by the column that names it), in raw mode.
  bool MoveMailbox(int from, int to, std::string* error) {
    std::vector<svcatalog::Row> keys;
    if (!Rows("SELECT c.relname, a.attname FROM pg_constraint k JOIN pg_class c ON c.oid = k.conrelid "
              "JOIN pg_attribute a ON a.attrelid = k.conrelid AND a.attnum = k.conkey[1] "
              "WHERE k.contype = 'f' AND k.confrelid = 'vorn.qmmboxuser'::regclass",
              &keys, error))
      return false;
    std::set<std::pair<std::string, std::string>> followers = {
        {"vxstation", "mailboxid"},    {"qmpdl", "mailboxid"},          {"qmsdl", "sdlid"},
        {"qmsdl", "sdlentry"},         {"qmwebuserpref", "mailboxid"},  {"qmemailaccount", "mailboxid"},
        {"qmsvmspecialuser", "mailboxid"}, {"qmmsgrule", "mailboxid"}};
    for (const auto& k : keys)
      if (k[0] && k[1]) followers.insert({*k[0], *k[1]});
    std::string f = std::to_string(from), t = std::to_string(to);
    if (!Exec("UPDATE vorn.qmmboxuser SET mailboxid = " + t + " WHERE mailboxid = " + f, error)) return false;
    for (const auto& [table, column] : followers) {
      bool has = false;
      if (!HasColumn(table, column, &has, error)) return false;
      if (has && !Exec("UPDATE vorn." + table + " SET " + column + " = " + t + " WHERE " + column + " = " + f, error))
        return false;
    }
    return true;
  }

  // An ordinary mailbox user (type 8, class 1, location 2), made as the
  // product makes one, with its triggers.
  bool InsertUser(int mailboxId, const std::string& number, std::string* error) {
    bool templateId = false;
    if (!HasColumn("qmmboxuser", "templateid", &templateId, error)) return false;
    std::string id = std::to_string(mailboxId);
    return Normal(error) &&
           Exec("INSERT INTO vorn.qmmboxuser (userid, mailboxid, mailboxnum, usertype, cosid, userlocation, "
                "displayname, firstname, lastname" + std::string(templateId ? ", templateid" : "") + ") VALUES ("
                "decode(md5('fault user " + id + "'), 'hex'), " + id + ", '" + number + "', 8, 1, 2, "
                "'Fault User " + id + "', 'Fault', 'User " + id + "'" + (templateId ? ", 0" : "") + ")",
                error) &&
           Raw(error);
  }

 private:
  const svcatalog::Query& query_;
};

namespace {

bool MailboxHolds(FaultSession& s, int mailboxId, const std::string& condition, bool* holds, std::string* error) {
  return s.Any("SELECT 1 FROM vorn.qmmboxuser WHERE mailboxid = " + std::to_string(mailboxId) + " AND " + condition,
               holds, error);
}

bool Refuse(const std::string& why, std::string* error) {
  *error = why;
  return false;
}

bool AdminAt40(FaultSession& s, std::string* error) {
  bool atEleven = false, taken = false;
  if (!MailboxHolds(s, 11, std::string("userid = ") + kAdminUserId + " AND usertype = 1024", &atEleven, error) ||
      !s.Any("SELECT 1 FROM vorn.qmmboxuser WHERE mailboxid = 40", &taken, error))
    return false;
  if (!atEleven) return Refuse("the default administrator is not at mailbox 11", error);
  if (taken) return Refuse("mailbox 40 is taken", error);
  return s.MoveMailbox(11, 40, error) && s.InsertUser(11, "2011", error);
}

bool Reserved13Taken(FaultSession& s, std::string* error) {
  bool owner = false, other = false;
  if (!MailboxHolds(s, 13, std::string("userid = ") + kSyncAdminUserId, &owner, error) ||
      !MailboxHolds(s, 13, std::string("userid <> ") + kSyncAdminUserId, &other, error))
    return false;
  if (other) return Refuse("mailbox 13 is taken already", error);
  return (!owner || s.MoveMailbox(13, 41, error)) && s.InsertUser(13, "2013", error);
}

bool OrphanRows(FaultSession& s, std::string* error) {
  bool key = false;
  if (!s.Any("SELECT 1 FROM pg_constraint WHERE conrelid = 'vorn.qmwebuserpref'::regclass AND contype = 'f'", &key,
             error))
    return false;
  return (!key || s.Exec("ALTER TABLE vorn.qmwebuserpref DROP CONSTRAINT qmmboxuser", error)) &&
         // Past the highest mailbox, so that a population of any size leaves them orphans.
         s.Exec("INSERT INTO vorn.qmwebuserpref (mailboxid, wmsignature) SELECT m + n, 'orphan' FROM "
                "(SELECT max(mailboxid) + 90000 AS m FROM vorn.qmmboxuser) top, generate_series(1, 3) n",
                error);
}

bool CosMissing(FaultSession& s, std::string* error) {
  bool present = false;
  if (!s.Any("SELECT 1 FROM vorn.qmcos WHERE cosid = 3", &present, error)) return false;
  if (!present) return Refuse("class of service 3 is missing already", error);
  return s.Exec("UPDATE vorn.qmmboxuser SET cosid = 1 WHERE cosid = 3", error) &&
         s.Exec("DELETE FROM vorn.qmcos WHERE cosid = 3", error);
}

// The properties of a class of service: every column but its id, name,
// description and counters.
bool EqualCos(FaultSession& s, std::string* error) {
  std::vector<svcatalog::Row> columns;
  if (!s.Rows("SELECT attname FROM pg_attribute WHERE attrelid = 'vorn.qmcos'::regclass AND attnum > 0 AND NOT "
              "attisdropped AND attname NOT IN ('cosid', 'cosname', 'cosdescription', 'counter', 'modnumber') "
              "ORDER BY attnum",
              &columns, error))
    return false;
  std::string list;
  for (const auto& c : columns) list += (list.empty() ? "" : ", ") + *c[0];
  bool index = false;
  return s.Any("SELECT 1 FROM pg_class WHERE oid = to_regclass('vorn.cosproperty')", &index, error) &&
         (!index || s.Exec("DROP INDEX vorn.cosproperty", error)) &&
         s.Exec("UPDATE vorn.qmcos SET (" + list + ") = (SELECT " + list + " FROM vorn.qmcos WHERE cosid = 4) "
                "WHERE cosid = 5",
                error);
}

bool MailNum010101(FaultSession& s, std::string* error) {
  bool admin = false, taken = false;
  if (!s.Any(std::string("SELECT 1 FROM vorn.qmmboxuser WHERE userid = ") + kSyncAdminUserId, &admin, error) ||
      !s.Any("SELECT 1 FROM vorn.qmmboxuser WHERE mailboxid = 42", &taken, error))
    return false;
  if (admin) return Refuse("the release has the directory-sync administrator already", error);
  if (taken) return Refuse("mailbox 42 is taken", error);
  return s.InsertUser(42, "010101", error);
}

bool AdminNotAdmin(FaultSession& s, std::string* error) {
  bool admin = false;
  if (!s.Any(std::string("SELECT 1 FROM vorn.qmmboxuser WHERE usertype = 1024 AND userid = ") + kAdminUserId, &admin,
             error))
    return false;
  if (!admin) return Refuse("the default administrator is no administrator already", error);
  return s.Exec(std::string("UPDATE vorn.qmmboxuser SET usertype = 8 WHERE userid = ") + kAdminUserId, error);
}

bool DefaultLangMissing(FaultSession& s, std::string* error) {
  return s.Exec("UPDATE vorn.vxasdn SET defaultlang = NULL WHERE accessdnid = 1", error) &&
         s.Exec("UPDATE vorn.vxasdn SET defaultlang = 0 WHERE accessdnid = 2", error);
}

bool MediaType0(FaultSession& s, std::string* error) {
  return s.Exec("UPDATE vorn.vxmmapp SET mediatype = 0 WHERE appid = 3", error);
}

bool TwoTenants(FaultSession& s, std::string* error) {
  return s.Exec("INSERT INTO vorn.vxtenant (tenantid, custid, tenantname) VALUES (2, 2, 'Second tenant')", error);
}

bool TemplateMoved(FaultSession& s, std::string* error) {
  bool atThree = false, taken = false;
  if (!MailboxHolds(s, 3, "userid = '\\x04000000000000000000000000000000'::bytea", &atThree, error) ||
      !s.Any("SELECT 1 FROM vorn.qmmboxuser WHERE mailboxid = 43", &taken, error))
    return false;
  if (!atThree) return Refuse("the Executive User Template is not at mailbox 3", error);
  if (taken) return Refuse("mailbox 43 is taken", error);
  return s.MoveMailbox(3, 43, error);
}

bool AclIdsWrong(FaultSession& s, std::string* error) {
  return s.Exec("UPDATE vorn.vxacl SET custid = 0, tenantid = 7 WHERE aclid IN (2, 3)", error);
}

bool TemplateMissing(FaultSession& s, std::string* error) {
  bool present = false;
  if (!s.Any("SELECT 1 FROM vorn.qmmboxuser WHERE userid = '\\x07000000000000000000000000000000'::bytea", &present,
             error))
    return false;
  if (!present) return Refuse("the Basic User Template is missing already", error);
  return s.Exec("DELETE FROM vorn.qmmboxuser WHERE userid = '\\x07000000000000000000000000000000'::bytea", error);
}

}  // namespace

const std::vector<FaultOverlay>& FaultOverlays() {
  static const std::vector<FaultOverlay> overlays = {
      {"admin-at-40", "the default administrator at mailbox 40 and an ordinary user (2011) at 11", AdminAt40},
      {"reserved-13-taken",
       "an ordinary user (2013) at mailbox 13, the directory-sync administrator's (which moves to 41)",
       Reserved13Taken},
      {"orphan-rows", "web preferences of three mailboxes that do not exist, and no key to keep them out", OrphanRows},
      {"cos-missing", "class of service 3 deleted, its users moved to class 1", CosMissing},
      {"equal-cos", "classes of service 4 and 5 equal in every property (their index dropped)", EqualCos},
      {"mailnum-010101", "an ordinary user at mailbox 42 with the directory-sync administrator's number 010101",
       MailNum010101},
      {"admin-not-admin", "the default administrator's user id on a mailbox that is no administrator", AdminNotAdmin},
      {"default-lang-missing", "access numbers 1 and 2 without a default language (NULL and 0)", DefaultLangMissing},
      {"media-type-0", "application 3 of media type 0", MediaType0},
      {"two-tenants", "a second tenant", TwoTenants},
      {"template-moved", "the Executive User Template at mailbox 43 instead of 3", TemplateMoved},
      {"acl-ids-wrong", "access lists 2 and 3 with customer 0 and tenant 7, which do not exist", AclIdsWrong},
      {"template-missing", "the Basic User Template deleted", TemplateMissing},
  };
  return overlays;
}

bool LayFaults(const svcatalog::Query& admin, const std::vector<std::string>& names, std::string* error) {
  std::vector<const FaultOverlay*> chosen;
  for (const auto& name : names) {
    const FaultOverlay* found = nullptr;
    for (const auto& overlay : FaultOverlays())
      if (name == overlay.name) found = &overlay;
    if (!found) {
      *error = "no fault overlay is named \"" + name + "\"";
      return false;
    }
    chosen.push_back(found);
  }
  FaultSession session(admin);
  if (!session.Raw(error)) return false;
  for (const FaultOverlay* overlay : chosen)
    if (!overlay->lay(session, error)) {
      *error = std::string("the fault ") + overlay->name + " cannot be laid: " + *error;
      return false;
    }
  return session.Normal(error);
}

}  // namespace svtool
