/*
 * Holds one process-wide ModuleState and frees what it keeps. Each Free function frees its server
 * task memory and nulls the pointer, so repeated calls do nothing more. ReleaseAll releases the
 * three interfaces, frees every kept list and record, and then resets the whole state to its
 * defaults.
 */
#include "module_state.h"

namespace rescuvault {

ModuleState& State() {
  // A function-local static is built on first use and shared by every export.
  static ModuleState state;
  return state;
}

void FreeKeptDevices() noexcept {
  FreeTaskMemory(State().keptDevice1);
  FreeTaskMemory(State().keptDevice2);
}

void FreeDeviceLists() noexcept {
  FreeTaskMemory(State().deviceList1);
  FreeTaskMemory(State().deviceList2);
}

void FreeBackupList() noexcept { FreeTaskMemory(State().backupList); }

namespace {

template <class Interface>
void ReleaseInterface(Interface*& server) noexcept {
  // The pointer is cleared whether or not it was bound, so a second release does nothing.
  if (server) server->lpVtbl->Release(server);
  server = nullptr;
}

}  // namespace

void ReleaseAll() noexcept {
  ModuleState& s = State();
  // server3 was queried from server2, and it is released first.
  ReleaseInterface(s.server3);
  ReleaseInterface(s.server2);
  ReleaseInterface(s.server1);
  FreeKeptDevices();
  FreeBackupList();
  FreeDeviceLists();
  // Resetting the whole struct also zeroes the counts and cursors, so later reads fail as not
  // initialized.
  s = ModuleState{};
}

}  // namespace rescuvault
