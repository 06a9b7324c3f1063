// A backup/restore server for the client's tests, of three kinds: the older
// interface only, the version-2 interface only, and version 2 with version
// 3. Its interfaces are raw tables of function pointers filled by position
// number, independently of the declarations in rescuvault/backup_server.h,
// so a method declared at the wrong place makes the client call the wrong
// function. It is registered under the kind's ProgIDs in the test machine
// and as class objects of the process; it answers from its fields, records
// each call and hands out task memory as the real server does.
#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "rescuvault/backup_server.h"
#include "test_machine.h"

namespace rvtest {

enum class FakeKind { Older, Version2, Version3 };
const char* KindName(FakeKind kind);

struct FakeDevice {
  std::u16string name;
  std::uint32_t type = rescuvault::BACKUP_DEVICE_DISK;
  std::u16string path;
  // VerifyBackupDevice: the truth value it answers, and a failure instead.
  std::int32_t meetsRequirements = 1;
  win::HRESULT verifyFails = win::S_OK;
};

struct FakeCall {
  int position = 0;                   // the method's position in its table
  FakeKind through = FakeKind::Older;  // the table it came through
  std::u16string text = {};  // the name, specification name, restore id or class it was given
  std::int32_t number = 0;   // overwrite, the value of StartRestore
  std::u16string extra1 = {}, extra2 = {};  // AddBackupDevice's record
  std::uint32_t deviceType = 0;
};

class FakeServer {
 public:
  FakeServer(svtest::TestMachine& machine, FakeKind kind);
  ~FakeServer();
  FakeServer(const FakeServer&) = delete;
  FakeServer& operator=(const FakeServer&) = delete;

  FakeKind Kind() const { return kind_; }

  // What it answers.
  std::vector<FakeDevice> devices;
  struct Backup {
    std::u16string id, date, version;
    std::int32_t result = 4;
  };
  std::vector<Backup> backups;
  std::optional<rescuvault::OperationStatusRecord> status;  // none: no record
  std::map<int, win::HRESULT> failures;  // position -> failure it answers
  std::u16string errorDescription = u"The device is off line.";
  bool supportsErrorInfo = true;

  // What it saw.
  std::vector<FakeCall> calls;
  bool CalledAt(int position) const;
  std::vector<FakeCall> CallsAt(int position) const;
  // Objects of this server alive now.
  int liveObjects = 0;
  // A method was given a context that was not zero.
  bool contextNotZero = false;

 private:
  FakeKind kind_;
  std::vector<win::DWORD> cookies_;
};

// The record of a status for the fake to answer.
rescuvault::OperationStatusRecord Status(const std::u16string& name, std::int32_t status, std::int32_t completed,
                                         std::int32_t total, std::int32_t errors);

}  // namespace rvtest
