// The eight data fix-ups that the upgrade and the repair pass run before
// anything else touches the database, and the two helpers that move a
// mailbox. Each fix-up has the form of a schema step (connection, message
// buffer, continueOnError) → code, and these conventions:
//   - it first writes its description into the buffer and logs it ("I",
//     "==> DatabaseUpgrade"; CheckReservedMailboxIDs has none);
//   - it probes with read-only queries on the same connection ("found": at
//     least one row); a probe the database rejects throws out of it;
//   - before each modifying statement it writes the statement's "ERROR: ..."
//     text into the buffer and runs it with that text (RunStatement); with
//     continueOnError 0 a failure ends it with the statement's code;
//   - with continueOnError set it goes on, and answers the code of its last
//     modifying statement (CheckDefaultAdminUser, UpdateVXACLData,
//     UpdateDefaultLang, UpdateAppMediaType) or of the last one that failed
//     (the others).
// Values read from the database go into statements only as numbers, or as
// catalog names checked to be plain identifiers.
#pragma once
#include <string>

#include "classlib/odbc_connection.h"
#include "message_buffer.h"

namespace schemora {

// Report only: which default classes of service and user templates exist. Always 0.
int CheckDefaultCOSAndTemplates(classlib::OdbcConnection& connection, MessageBuffer& message,
                                short continueOnError);
// Re-installs missing default classes of service and templates (02.01 and 02.50 only).
int UpdateClassOfService(classlib::OdbcConnection& connection, MessageBuffer& message, short continueOnError);
// The default administrator owns mailbox 11: 0, 2 (its user id on a row
// that is no administrator), or a statement's code.
int CheckDefaultAdminUser(classlib::OdbcConnection& connection, MessageBuffer& message, short continueOnError);
// The directory-sync administrator's reserved mailbox 13.
int CheckReservedMailboxIDs(classlib::OdbcConnection& connection, MessageBuffer& message, short continueOnError);
// The single tenant's ids copied into VXACL.
int UpdateVXACLData(classlib::OdbcConnection& connection, MessageBuffer& message, short continueOnError);
// Access numbers without a default language get the customer's primary one (or 1).
int UpdateDefaultLang(classlib::OdbcConnection& connection, MessageBuffer& message, short continueOnError);
// Applications of media type 0 get media type 1.
int UpdateAppMediaType(classlib::OdbcConnection& connection, MessageBuffer& message, short continueOnError);
// The keys to QMMBoxUser that a release's tables must have, added (after
// their orphan rows are deleted) where missing.
int CheckMissedForeignKeys(classlib::OdbcConnection& connection, MessageBuffer& message, short continueOnError);

// A reserved mailbox id belongs to one built-in row, known by its user id
// (a 0x literal): a user holding it moves to MAX(MailBoxID)+1, and the owner
// moves to it. `ownerHeldIt` tells whether the owner held it at the start.
int ResolveReservedMailboxID(classlib::OdbcConnection& connection, MessageBuffer& message, short continueOnError,
                             const std::u16string& userIdLiteral, int reservedMailboxId, bool* ownerHeldIt);
// Moves one mailbox user from `oldMailboxId` to `newMailboxId` with every
// row that refers to it, in one transaction: every key to QMMBoxUser is
// re-made ON UPDATE CASCADE around the update, then re-made ON DELETE
// CASCADE ON UPDATE RESTRICT.
int UpdateUserWithMailboxID(classlib::OdbcConnection& connection, MessageBuffer& message, short continueOnError,
                            int oldMailboxId, int newMailboxId);

}  // namespace schemora
