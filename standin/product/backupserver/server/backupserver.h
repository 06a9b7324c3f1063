// backupserver.dll: the product's backup/restore server, an in-process COM
// server registered under "Sonavault.BackupRestore2" and
// "Sonavault.BackupRestore" (machines/demo/registry/70-backup-server.reg).
// Its state is the machine's: devices and specifications in the registry,
// backups on the devices, the running operation in the run state, so every
// object and every process sees the same server.
#pragma once
#include "win/com.h"

extern "C" __attribute__((visibility("default"))) win::HRESULT DllGetClassObject(const win::CLSID& clsid,
                                                                              const win::IID& iid, void** out);
extern "C" __attribute__((visibility("default"))) win::HRESULT DllCanUnloadNow();
