/*
 * Builds the existence query for a Probe, one form per ProbeKind. Column and Table use the dbo
 * compatibility views, the Native kinds, triggers and index-on-table use sys catalog tables, and
 * Row and Query run against the data itself. Names are put in single quotes. A kind with no query
 * yields an empty string.
 */
#include "schema_step.h"

namespace schemora {

namespace {

std::u16string Quoted(const char16_t* name) { return u"'" + std::u16string(name) + u"'"; }

}  // namespace

std::u16string ProbeQuery(const Probe& probe) {
  switch (probe.kind) {
    // None falls through to the empty return after the switch.
    case ProbeKind::None: break;
    case ProbeKind::Column:
      return u"select 1 FROM dbo.syscolumns where id in (select id from dbo.sysobjects where name=" +
             Quoted(probe.first) + u") and name=" + Quoted(probe.second);
    case ProbeKind::NativeColumn:
      return u"select 1 from sys.syscolumns where tname=" + Quoted(probe.first) + u" and cname=" +
             Quoted(probe.second);
    case ProbeKind::Table: return u"SELECT name FROM dbo.sysobjects WHERE name=" + Quoted(probe.first);
    case ProbeKind::NativeTable: return u"SELECT 1 FROM SYS.SYSTABLE WHERE table_name = " + Quoted(probe.first);
    case ProbeKind::Trigger:
      return u"SELECT trigger_name FROM sys.systrigger where trigger_name=" + Quoted(probe.first);
    case ProbeKind::Procedure: return u"SELECT proc_name FROM sysprocedure WHERE proc_name=" + Quoted(probe.first);
    case ProbeKind::Index: return u"select 1 from sysindex where index_name=" + Quoted(probe.first);
    case ProbeKind::IndexOnTable:
      return u"select 1 from sys.sysindex i join sys.systable t on i.table_id = t.table_id where i.index_name=" +
             Quoted(probe.second) + u" and t.table_name=" + Quoted(probe.first);
    case ProbeKind::PrimaryKey:
      // primary_root is nonzero only for a table that has a primary key.
      return u"SELECT 1 FROM sys.systable WHERE table_name = " + Quoted(probe.first) + u" AND primary_root <> 0";
    // Row uses first as a table name in the vorn schema and second as a raw WHERE condition; Query
    // returns first as the whole query.
    case ProbeKind::Row: return u"SELECT 1 FROM vorn." + std::u16string(probe.first) + u" WHERE " + probe.second;
    case ProbeKind::Query: return probe.first;
  }
  return {};
}

}  // namespace schemora
