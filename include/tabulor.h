// tabulor: the database access library's exports (all cdecl, UTF-16 texts).
// ODBC handles cross as the driver manager's opaque handles (SQLHENV,
// SQLHDBC and SQLHSTMT are void*); a pointer to a connection or statement
// handle is read and written, and set to null when the handle is freed.
#pragma once
#include <cstdint>

#include "sv_export.h"
#include "tabulor/codes.h"
#include "tabulor/database_config.h"
#include "tabulor/stored_login.h"
#include "tabulor/table_records.h"

// CryptoAPI handles (HCRYPTPROV, HCRYPTHASH, HCRYPTKEY).
using VXdbCryptHandle = std::uintptr_t;

// --- Environment, statements and error mapping ---
SV_API void CDECL_CALL VXdb_GetHenv(void** environment);
SV_API int CDECL_CALL VXdb_GetDatabaseType();
SV_API void CDECL_CALL VXdb_SetDatabaseType(int type);
SV_API void CDECL_CALL VXdb_DebugPrintf(const char16_t* format, ...);
SV_API void CDECL_CALL VXdb_ErrHandler(short odbcReturn, void* environment, void* connection,
                                       void* statement, int line, int report);
// On entry *code is the failed call's ODBC return code; on return the mapped
// result code. sqlState holds 6 characters, message messageSize characters.
SV_API int CDECL_CALL VXdb_GetDBErr(int* code, void* environment, void* connection,
                                    void* statement, char16_t* sqlState, std::int32_t* nativeCode,
                                    char16_t* message, short messageSize, short* messageLength,
                                    const char16_t* sourceFile, int line, int report);
SV_API int CDECL_CALL VXdb_StatementCleanUp(void* connection, void** statement);
// Exported under its C++ (type-decorated) name.
SV_CLASS_API int CDECL_CALL VXdb_DatabaseCleanUpHandler(void* environment, void** connection,
                                                        void** statement, int report);
SV_API int CDECL_CALL VXdb_DatabaseCleanUp(void* environment, void** connection, void** statement);
SV_API int CDECL_CALL VXdb_Login(const char16_t* dataSource, const char16_t* loginKey,
                                 void* environment, void** connection);
SV_API int CDECL_CALL VXdb_DatabaseInit(void** connection, void** statement, int serializable);
SV_API int CDECL_CALL VXdb_ExecuteSQL(void* connection, void* statement, const char16_t* sql,
                                      int flags);

// --- Stored logins and password change ---
SV_API int CDECL_CALL get_key(const char16_t* passPhrase, VXdbCryptHandle* provider,
                              VXdbCryptHandle* hash, VXdbCryptHandle* key);
SV_API int CDECL_CALL encrypt_string(VXdbCryptHandle key, std::uint32_t bufferSize,
                                     unsigned char* data, std::uint32_t* dataLength);
SV_API int CDECL_CALL decrypt_string(VXdbCryptHandle key, unsigned char* data,
                                     std::uint32_t* dataLength);
// Exported under its C++ (type-decorated) name.
SV_CLASS_API void CDECL_CALL cleanup_encrypt(VXdbCryptHandle provider, VXdbCryptHandle hash,
                                             VXdbCryptHandle key);
// userName and password hold kStoredLoginChars characters each.
SV_API int CDECL_CALL VXdb_GetLogin(const char16_t* loginKey, char16_t* userName,
                                    char16_t* password);
SV_API int CDECL_CALL VXdb_GetLoginU(const char16_t* loginKey, char16_t* userName,
                                     char16_t* password);
SV_API int CDECL_CALL VXdb_SetLogin(const char16_t* loginKey, const char16_t* userName,
                                    const char16_t* password);
// An empty new password is refused (41431): the engine would take it as none.
SV_API int CDECL_CALL VXdb_ChangePassword(const char16_t* loginKey, const char16_t* newPassword);

// --- Configuration record, data sources and byte size ---
SV_API int CDECL_CALL VXdb_GetDatabaseConfigInfo(DatabaseConfigInfo* info);
// A text field without its terminator (255 characters of DBPath, 64 of
// DBFileName) is refused with 41431 and nothing is written.
SV_API int CDECL_CALL VXdb_SetDatabaseConfigInfo(DatabaseConfigInfo info);
SV_API int CDECL_CALL GetServerName(const char16_t* dataSource, const char16_t* valueName,
                                    char16_t* buffer, std::uint32_t bufferBytes);
SV_API int CDECL_CALL VXdb_GetServerName(char16_t* buffer, std::uint32_t bufferChars);
// Lengths in characters: in, the buffer's room; out, the text's length.
SV_API int CDECL_CALL VXdb_GetDataSourceInfo(const char16_t* dataSource, int* descriptionLength,
                                             char16_t* description, int* connectionLength,
                                             char16_t* connection);
// The estimate is summed in 64 bits; a total beyond INT32_MAX is stored as INT32_MAX.
SV_API int CDECL_CALL VXdb_GetDBByteSize(int* byteCount);

// --- Resynchronisation of the engine's names ---
// Rewrites the database engine's names for the computer name (1 to 15
// letters, digits and hyphens; another is refused with 54 and the Windows
// error ERROR_INVALID_COMPUTERNAME before any change). Answers 0, or the
// number of the step that failed with its Windows error code (or -20 for
// engine options without a blank) in *error; earlier steps stay done.
SV_API int CDECL_CALL VXdb_ReSyncDBServiceName(int* error, const char16_t* computerName);

// --- Class mapping and switch configuration tables ---
// Each runs on a connection of its own; the VXdb_ODBC variants on the
// caller's (connected when *connection is null, left open). A record's text
// field without its terminator is refused with 41431.
SV_API int CDECL_CALL VXdb_AddClassMapping(const ClassMapping* mapping);
SV_API int CDECL_CALL VXdb_DeleteClassMapping(const ClassMapping* filter);
// *rows: an array of *count rows from the heap, also when no row matches
// (and after a failure once it was taken); free it with VXdb_FreeClassMapping.
SV_API int CDECL_CALL VXdb_GetClassMapping(const ClassMapping* filter, std::uint32_t* count,
                                           ClassMapping** rows);
SV_API void CDECL_CALL VXdb_FreeClassMapping(ClassMapping** rows);
SV_API int CDECL_CALL VXdb_ModifyClassMapping(const ClassMapping* key, const ClassMapping* values);
SV_API int CDECL_CALL VXdb_ODBCGetSwitchInfo(void** connection, SwitchInfo* info);
SV_API int CDECL_CALL VXdb_GetSwitchInfo(SwitchInfo* info);
SV_API int CDECL_CALL VXdb_ODBCSetSwitchInfo(void** connection, const SwitchInfo* info);
SV_API int CDECL_CALL VXdb_SetSwitchInfo(const SwitchInfo* info);
// The old record names the rows (its ModifyNum, and its SwitchName,
// SwitchID and SwitchCustomerID where given), the new one their values.
SV_API int CDECL_CALL VXdb_ModifySwitchInfo(const SwitchInfo* old, const SwitchInfo* values);

// --- Bulk load and binary literals ---
// The table is "name" or "owner.name" of letters, digits, "_", "$" and "#"
// (another is refused with 41431); on entry *rows of -1 means the rows are
// not counted, any other value asks for the number of rows loaded.
SV_API int CDECL_CALL VXdb_BulkCopyInit(const char16_t* dataSource, const char16_t* userName,
                                        const char16_t* password, int* handle);
SV_API int CDECL_CALL VXdb_BulkCopy(int handle, const char16_t* table, const char16_t* dataFile,
                                    int count, int option, const char16_t* delimiter, int* rows);
SV_API int CDECL_CALL VXdb_BulkCopyCleanup(int handle);
// *result: the literal in 8-bit text from the heap (free it with free()),
// null for no bytes. A text that is not all hexadecimal digits is refused
// with 41438; an odd count of digits takes a leading zero on type 0.
SV_API int CDECL_CALL VXdb_format_bin2bin(const unsigned char* bytes, std::uint32_t length,
                                          char** result);
SV_API int CDECL_CALL VXdb_format_str2bin(const char* hexText, char** result);
