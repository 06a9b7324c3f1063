// Result codes of the install helper library's exports. 0 is success; Windows
// error codes pass through where an export says so. Callers test only for 0.
#pragma once
#include "sv_export.h"

enum InstallHelperResult : int {
  QMSI_OK = 0,
  QMSI_ERR_REG_KEY_CREATE = 30101,        // registry key could not be created
  QMSI_ERR_REG_VALUE_SET = 30102,         // registry value could not be set
  QMSI_ERR_OUT_OF_MEMORY = 30103,         // out of memory
  QMSI_ERR_REG_VALUE_GET = 30104,         // registry value could not be read
  QMSI_ERR_REG_KEY_OPEN = 30105,          // registry key could not be opened
  QMSI_ERR_SERVICE_EXE = 30106,           // a service's executable could not be found
  QMSI_ERR_PROCESS = 30107,               // a process operation failed
  QMSI_ERR_NO_SERVICE_PROCESS = 30110,    // no process was found for a service
  QMSI_ERR_SERVICE_ACCESS = 30111,        // a service is missing or not accessible
  QMSI_ERR_SERVICE_STOP_TIMEOUT = 30112,  // a service did not stop in time
  QMSI_ERR_BAD_ARGUMENT = 30114,          // bad argument, malformed version, service in another state
  QMSI_ERR_SERVICE_CHANGE = 30115,        // a service's settings could not be changed
};
// 30108, 30109 and 30113 are not used.
