// Result codes of the database component's exports. 0 is success; every
// export's own failure is 2. Callers test only for 0.
//
// Besides these, some exports pass on another library's code, as each says
// (schemora.h): the engine-service exports kitwright's service codes
// (kitwright/codes.h, Windows errors), the plain file copy and restore a
// Windows error, and the upgrade and repair (later) the failing statement's
// ODBC return code (normally -1).
#pragma once

enum DatabaseComponentResult : int {
  SCHEMORA_OK = 0,
  SCHEMORA_FAILED = 2,  // the export could not do its work; the install log says why
};
// 1 answers only the post-install check (not built yet); the install's
// stages number their failures 100 to 1600 and the master-key check uses
// 33800 to 33835 (both come with those parts of the component).
