// rescuvault's result codes (0 = success). Every failure also leaves one of
// the fixed user messages in the caller's buffer; callers test for nonzero.
#pragma once
#include <cstdint>

enum BackupClientResult : std::int32_t {
  BACKUP_CLIENT_SUCCESS = 0,
  BACKUP_CLIENT_FAILURE = 400,           // the server or the client failed
  BACKUP_CLIENT_INVALID_ARGUMENT = 401,  // an empty or over-long name, path, text or backup id
};
