// rescuvault's exports over three fake servers (the older interface only,
// version 2 only, versions 2 and 3): one table of cases, each run on every
// kind of server with the outcome that kind gives. Every case ends with
// QMAOSBR_End and proves that no task memory and no server object is left.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "rescuvault.h"
#include "server_fake.h"
#include "test_machine.h"
#include "win/com.h"
#include "win/com_memory.h"
#include "win/text.h"

using namespace rvtest;

namespace {

// Written into the message buffer before each act, so an export that leaves the buffer alone shows
// exactly this text.
constexpr const char16_t* kUntouched = u"(untouched)";

// A fresh machine with one fake server, COM initialised on this thread.
struct Client {
  // machine is declared before server, so it is built first and can be handed to the fake server.
  explicit Client(FakeKind kind) : server(machine, kind) {
    EXPECT_EQ(win::CoInitializeEx(nullptr, win::COINIT_APARTMENTTHREADED), win::S_OK);
    // Counted after COM is up and before INIT, so the destructor sees everything the exports
    // allocated through End.
    baseline = win::CoTaskMemLiveBlocks();
    Reset();
  }
  // End comes before every check because it releases the lists and the server; it must answer 0
  // even after a failed INIT, as the last two tests also expect.
  ~Client() {
    EXPECT_EQ(QMAOSBR_End(message), 0);
    EXPECT_EQ(win::CoTaskMemLiveBlocks(), baseline) << "task memory left after QMAOSBR_End";
    EXPECT_EQ(server.liveObjects, 0) << "server objects left after QMAOSBR_End";
    // The exports pass the value-initialised kContext, and the fake reports any call that carried
    // a non-zero one.
    EXPECT_FALSE(server.contextNotZero);
    win::CoUninitialize();
  }
  void Reset() {
    const std::u16string untouched = kUntouched;
    // u16string::copy writes no terminator, hence the explicit one after the copied text.
    untouched.copy(message, untouched.size());
    message[untouched.size()] = 0;
  }
  void Init() { ASSERT_EQ(QMAOSBR_INIT(message), 0) << win::ToUtf8(message); }
  FakeKind Kind() const { return server.Kind(); }
  bool Older() const { return Kind() == FakeKind::Older; }
  void ImportReg(const std::string& body) { machine.ImportReg("Windows Registry Editor Version 5.00\n\n" + body); }
  // Whether rescuvault logged this line.
  // The log is a text-mode file: a line break of a message is CR LF there.
  bool Logged(const std::u16string& text) const {
    // The whole line is rebuilt with its prefix and suffix, so a text that is only part of a
    // longer message does not match; each '\n' of the text becomes CR LF.
    std::string line = " | I || rescuvault | ";
    for (char c : win::ToUtf8(text)) line += c == '\n' ? std::string("\r\n") : std::string(1, c);
    line += " || DESIGNER\r\n";
    std::string log;
    // The lines are joined again with CR LF so a message that spans lines can be found as one
    // string.
    for (const auto& l : machine.InstallLogLines()) log.append(l).append("\r\n");
    return log.find(line) != std::string::npos;
  }

  svtest::TestMachine machine;
  FakeServer server;
  std::size_t baseline = 0;
  char16_t message[200] = {};
};

// What one export call gives on one kind of server: its return value and the message buffer
// afterwards.
struct Outcome {
  std::int32_t result;
  const char16_t* message;  // kUntouched: the buffer is left alone
};

// One behaviour run on every kind of server: arrange prepares the fresh client, act makes the one
// call whose result and message are compared, and check then inspects the fake's calls and the
// log.
struct Case {
  const char* what;
  std::function<void(Client&)> arrange;
  std::function<std::int32_t(Client&)> act;
  Outcome older, version2, version3;
  std::function<void(Client&)> check = [](Client&) {};
};

// The text written when no interface is bound; CheckBackupDevices also answers it on servers
// without version 3.
constexpr const char16_t* kInvalidInterface = u"Invalid backup/restore interface.";
// Named like the tape device the tape operations ready, so retension and tape directory find it in
// the list.
const FakeDevice kTape{u"PrimaryServerTape", rescuvault::BACKUP_DEVICE_TAPE, u"\\\\.\\Tape0"};
const FakeDevice kRemote{u"Remote", rescuvault::BACKUP_DEVICE_DISK, u"\\\\SVBACKUP\\Backups\\A"};

// Each call reads the next device of the list GetNumOfDevs fetched.
std::int32_t GetInfo(Client& c, char16_t* name, char16_t* path) { return QMAOSBR_GetDeviceInfo(name, path, c.message); }

// The devices go into the fake before INIT binds it, and the exports reach them only through the
// server.
void InitWithDevices(Client& c, std::vector<FakeDevice> devices) {
  c.server.devices = std::move(devices);
  c.Init();
}

// Eight hex digits as a .reg DWORD needs, e.g. 4 gives dword:00000004, the 4-byte value
// StartSystemBackup reads.
void PlatformType(Client& c, unsigned type) {
  char line[64];
  std::snprintf(line, sizeof line, "\"Type\"=dword:%08x\n", type);
  c.ImportReg(std::string("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Orvane\\Base\\Configuration\\Platform]\n") + line);
}

// Puts the record in the fake, binds, and reads every output; the -7 starting values make a
// skipped write visible, and out receives the status for callers that need it.
std::int32_t StatusOf(Client& c, const rescuvault::OperationStatusRecord& record, std::int32_t* out = nullptr) {
  c.server.status = record;
  c.Init();
  char16_t name[82] = u"?";
  std::int32_t status = -7, completed = -7, total = -7, errors = -7;
  const std::int32_t result = QMAOSBR_GetOperationStatus(name, &status, &completed, &total, &errors, c.message);
  EXPECT_EQ(std::u16string(name), std::u16string(record.name));
  EXPECT_EQ(status, record.status);
  EXPECT_EQ(completed, record.completed);
  EXPECT_EQ(total, record.total);
  EXPECT_EQ(errors, record.errors);
  if (out) *out = status;
  return result;
}

const Case kCases[] = {
    {"INIT binds the newest interface the server has and initialises it",
     [](Client&) {},
     [](Client& c) { return QMAOSBR_INIT(c.message); },
     {0, kUntouched}, {0, kUntouched}, {0, kUntouched},
     [](Client& c) {
       // The call whose failure the next case injects at 31 is made once, through version 2 on
       // both servers that have it.
       ASSERT_EQ(c.server.CallsAt(31).size(), 1u);
       EXPECT_EQ(c.server.CallsAt(31)[0].through, c.Older() ? FakeKind::Older : FakeKind::Version2);
       // Only the version-2-only server logs a failed query for version 3; the version-3 server
       // has that interface, and the older server never logs the line.
       EXPECT_EQ(c.Logged(u"QMAOSBR_INIT. Unable to query the IQMBackupRestore3 interface. hr = 2147500034."),
                 c.Kind() == FakeKind::Version2);
       EXPECT_TRUE(c.Logged(u"QMAOSBR_INIT function has been called successfully."));
     }},
    {"a failing Initialize is a COM exception of INIT",
     [](Client& c) { c.server.failures[31] = win::E_FAIL; },
     [](Client& c) { return QMAOSBR_INIT(c.message); },
     {400, u"The backup/restore COM server could not be initialized."},
     {400, u"The backup/restore COM server could not be initialized."},
     {400, u"The backup/restore COM server could not be initialized."},
     [](Client& c) {
       // The failure is caught as a COM exception; the logged line joins the export's text, the
       // fake's description and the decimal HRESULT.
       EXPECT_TRUE(c.Logged(u"QMAOSBR_INIT. A COM exception has been caught."));
       EXPECT_TRUE(c.Logged(u"The backup/restore COM server could not be initialized. The device is off line. hr = 2147500037"));
     }},
    {"a second INIT releases the server and the lists of the first",
     [](Client& c) {
       // Binding and fetching a device list first gives the second INIT a server and a list to
       // release.
       InitWithDevices(c, {kRemote});
       std::int32_t count = 0;
       ASSERT_EQ(QMAOSBR_GetNumOfDevs(&count, c.message), 0);
     },
     [](Client& c) { return QMAOSBR_INIT(c.message); },
     {0, kUntouched}, {0, kUntouched}, {0, kUntouched},
     [](Client& c) {
       // One live object means the first server was released when the second was bound; task
       // memory back at the baseline means the first list was freed.
       EXPECT_EQ(c.server.liveObjects, 1);
       EXPECT_EQ(win::CoTaskMemLiveBlocks(), c.baseline);
     }},
    {"devices come from the list of the interface in use; reading past its count is refused",
     [](Client& c) {
       // Two devices are read in order, so the act's read is the third, one past the count.
       InitWithDevices(c, {kTape, kRemote});
       std::int32_t count = 0;
       ASSERT_EQ(QMAOSBR_GetNumOfDevs(&count, c.message), 0);
       EXPECT_EQ(count, 2);
       char16_t name[150], path[150];
       ASSERT_EQ(GetInfo(c, name, path), 0);
       EXPECT_EQ(std::u16string(name), u"PrimaryServerTape");
       EXPECT_EQ(std::u16string(path), u"\\\\.\\Tape0");
       ASSERT_EQ(GetInfo(c, name, path), 0);
       EXPECT_EQ(std::u16string(name), u"Remote");
     },
     [](Client& c) {
       // A refused read leaves the caller's buffers as they were.
       char16_t name[150] = u"kept", path[150] = u"kept";
       const std::int32_t result = GetInfo(c, name, path);
       EXPECT_EQ(std::u16string(name), u"kept");
       return result;
     },
     {400, u"Could not get the backup device details. Unexpected exception."},
     {400, u"Could not get the backup device details. Unexpected exception."},
     {400, u"Could not get the backup device details. Unexpected exception."},
     [](Client& c) {
       // The list was fetched through the version-2 interface wherever the server has it.
       EXPECT_EQ(c.server.CallsAt(8)[0].through, c.Older() ? FakeKind::Older : FakeKind::Version2);
       EXPECT_TRUE(c.Logged(u"QMAOSBR_GetNumOfDevs function has been called successfully. Number of devices = 2."));
       EXPECT_TRUE(c.Logged(u"QMAOSBR_GetDeviceInfo function has been called successfully. Device Name = Remote, "
                            u"Device Path = \\\\SVBACKUP\\Backups\\A"));
       EXPECT_TRUE(c.Logged(u"QMAOSBR_GetDeviceInfo. An unexpected exception has been caught."));
     }},
    {"GetDeviceInfo before GetNumOfDevs has no list",
     [](Client& c) { c.Init(); },
     [](Client& c) {
       // Without GetNumOfDevs there is no list, whatever the server holds.
       char16_t name[150], path[150];
       return GetInfo(c, name, path);
     },
     {400, u"Could not get the backup device details. The list of backup devices is not initialized."},
     {400, u"Could not get the backup device details. The list of backup devices is not initialized."},
     {400, u"Could not get the backup device details. The list of backup devices is not initialized."}},
    {"CleanUpDeviceList frees the list of the interface in use, then finds none",
     [](Client& c) {
       // After this clean-up the list is gone, so the act's second clean-up finds none and still
       // answers 0.
       InitWithDevices(c, {kRemote});
       std::int32_t count = 0;
       ASSERT_EQ(QMAOSBR_GetNumOfDevs(&count, c.message), 0);
       ASSERT_EQ(QMAOSBR_CleanUpDeviceList(0), 0);
     },
     [](Client&) { return QMAOSBR_CleanUpDeviceList(0); },
     {0, kUntouched}, {0, kUntouched}, {0, kUntouched},
     [](Client& c) {
       // The first line is logged only on the older server and the second only on the others,
       // since the list freed belongs to the interface in use.
       EXPECT_EQ(c.Logged(u"QMAOSBR_CleanUpDeviceList. The g_pDeviceList1 has been cleaned up successfully."), c.Older());
       EXPECT_EQ(c.Logged(u"QMAOSBR_CleanUpDeviceList. The g_pDeviceList2 has been cleaned up successfully."), !c.Older());
       EXPECT_TRUE(c.Logged(u"QMAOSBR_CleanUpDeviceList. The list of backup devices is not initialized."));
       EXPECT_EQ(win::CoTaskMemLiveBlocks(), c.baseline);
     }},
    {"a device name longer than 81 characters is refused before the server is asked",
     [](Client& c) { c.Init(); },
     [](Client& c) {
       // 82 characters, one past the limit in the heading; no call is recorded at 11, the add.
       const std::u16string name(82, u'n');
       return QMAOSBR_AddBackupDevice(name.c_str(), u"\\\\H\\S", nullptr, nullptr, c.message);
     },
     {401, u"Calling QMAOSBR_AddBackupDevice function failed because device name is invalid."},
     {401, u"Calling QMAOSBR_AddBackupDevice function failed because device name is invalid."},
     {401, u"Calling QMAOSBR_AddBackupDevice function failed because device name is invalid."},
     [](Client& c) { EXPECT_FALSE(c.server.CalledAt(11)); }},
    {"AddBackupDevice with an empty path calls nothing on the server",
     [](Client& c) { c.Init(); },
     [](Client& c) { return QMAOSBR_AddBackupDevice(u"Remote", u"", nullptr, nullptr, c.message); },
     {401, u"Calling QMAOSBR_AddBackupDevice function failed because device path is invalid."},
     {401, u"Calling QMAOSBR_AddBackupDevice function failed because device path is invalid."},
     {401, u"Calling QMAOSBR_AddBackupDevice function failed because device path is invalid."},
     [](Client& c) { EXPECT_FALSE(c.server.CalledAt(11)); }},
    {"an extra text only travels in the version-2 record, and must fit it there",
     [](Client& c) { c.Init(); },
     [](Client& c) {
       // 257 characters: the older server has no place for the text and adds the device anyway,
       // while on the others the record cannot take it and the add is refused without calling the
       // server.
       const std::u16string extra(257, u'x');
       return QMAOSBR_AddBackupDevice(u"Remote", u"\\\\H\\S\\F", extra.c_str(), nullptr, c.message);
     },
     {0, kUntouched}, {401, u"Could not add the backup device."}, {401, u"Could not add the backup device."},
     [](Client& c) { EXPECT_EQ(c.server.CalledAt(11), c.Older()); }},
    {"a device is added as a disk with its extra texts, a null one empty",
     [](Client& c) { c.Init(); },
     [](Client& c) { return QMAOSBR_AddBackupDevice(u"Remote", u"\\\\H\\S\\F", u"first", nullptr, c.message); },
     {0, kUntouched}, {0, kUntouched}, {0, kUntouched},
     [](Client& c) {
       ASSERT_EQ(c.server.CallsAt(11).size(), 1u);
       const FakeCall call = c.server.CallsAt(11)[0];
       EXPECT_EQ(call.text, u"Remote");
       EXPECT_EQ(call.deviceType, 2u);
       // The older interface carries no extra text, so it arrives empty there; the null second
       // text arrives empty on every kind.
       EXPECT_EQ(call.extra1, c.Older() ? u"" : u"first");
       EXPECT_EQ(call.extra2, u"");
       // The message has a line break before the path, which Logged matches as CR LF.
       EXPECT_TRUE(c.Logged(u"Backup device name is Remote, device path is \n\\\\H\\S\\F"));
       EXPECT_TRUE(c.Logged(u"QMAOSBR_AddBackupDevice. Backup device has been added successfully."));
     }},
    {"CheckBackupDevices deletes a device only after a verify call that worked and said no",
     [](Client& c) {
       // Three copies of the remote device: Good meets the requirements, Short does not, and
       // Unreachable does not either but its verify call fails.
       FakeDevice good = kRemote, shortOf = kRemote, unreachable = kRemote;
       good.name = u"Good";
       shortOf.name = u"Short";
       shortOf.meetsRequirements = 0;
       unreachable.name = u"Unreachable";
       unreachable.meetsRequirements = 0;
       unreachable.verifyFails = win::E_FAIL;
       InitWithDevices(c, {good, shortOf, unreachable});
     },
     [](Client& c) { return QMAOSBR_CheckBackupDevices(c.message); },
     {400, kInvalidInterface}, {400, kInvalidInterface}, {0, kUntouched},
     [](Client& c) {
       // Without version 3 the export answers invalid interface before the device list is even
       // fetched.
       if (c.Kind() != FakeKind::Version3) {
         EXPECT_FALSE(c.server.CalledAt(8));
         return;
       }
       // Only Short is deleted, since its verify worked and said no; Unreachable's verify failed,
       // so it is logged as unreachable and kept, and each of the three is verified once.
       ASSERT_EQ(c.server.CallsAt(12).size(), 1u);
       EXPECT_EQ(c.server.CallsAt(12)[0].text, u"Short");
       EXPECT_EQ(c.server.CallsAt(39).size(), 3u);
       EXPECT_TRUE(c.Logged(u"QMAOSBR_CheckBackupDevices. The Good backup device passed verification."));
       EXPECT_TRUE(c.Logged(u"QMAOSBR_CheckBackupDevices. The Short backup device does not meet the B&R requirements."));
       EXPECT_TRUE(c.Logged(u"QMAOSBR_CheckBackupDevices. The Short backup device has been deleted successfully."));
       EXPECT_TRUE(c.Logged(u"QMAOSBR_CheckBackupDevices. The share cannot be reached."));
       EXPECT_FALSE(c.Logged(u"QMAOSBR_CheckBackupDevices. The Unreachable backup device does not meet the B&R requirements."));
       EXPECT_TRUE(c.Logged(u"QMAOSBR_CheckBackupDevices function has been called successfully."));
     }},
    {"platform type 4 asks for QRASystemBackup and starts it with the overwrite twice",
     [](Client& c) {
       // The type must be in the registry before the act, since StartSystemBackup reads it at each
       // call.
       PlatformType(c, 4);
       InitWithDevices(c, {kRemote});
     },
     [](Client& c) { return QMAOSBR_StartSystemBackup(u"Remote", 1, c.message); },
     {0, kUntouched}, {0, kUntouched}, {0, kUntouched},
     [](Client& c) {
       ASSERT_EQ(c.server.CallsAt(4).size(), 1u);
       EXPECT_EQ(c.server.CallsAt(4)[0].text, u"QRASystemBackup");
       ASSERT_EQ(c.server.CallsAt(21).size(), 1u);
       EXPECT_EQ(c.server.CallsAt(21)[0].text, u"Remote");
       EXPECT_EQ(c.server.CallsAt(21)[0].number, 1);
       std::vector<int> order;
       for (const auto& call : c.server.calls) order.push_back(call.position);
       // The whole order is fixed: INIT's call at 31, the two calls at 9 and 36, then the
       // specification request at 4 and the start at 21 last.
       EXPECT_EQ(order, (std::vector<int>{31, 9, 36, 4, 21}));
       EXPECT_TRUE(c.Logged(u"Attempting to start a system backup. Device Name = Remote, OverWrite = 1"));
       EXPECT_TRUE(c.Logged(u"The backup operation has been started successfully."));
     }},
    {"platform type 1 asks for WLXSystemBackup",
     [](Client& c) {
       PlatformType(c, 1);
       InitWithDevices(c, {kRemote});
     },
     [](Client& c) { return QMAOSBR_StartSystemBackup(u"Remote", 0, c.message); },
     {0, kUntouched}, {0, kUntouched}, {0, kUntouched},
     [](Client& c) {
       EXPECT_EQ(c.server.CallsAt(4)[0].text, u"WLXSystemBackup");
       // Overwrite 0 reaches the start unchanged.
       EXPECT_EQ(c.server.CallsAt(21)[0].number, 0);
     }},
    {"no platform key refuses the backup before the server is asked",
     [](Client& c) { InitWithDevices(c, {kRemote}); },
     [](Client& c) { return QMAOSBR_StartSystemBackup(u"Remote", 1, c.message); },
     {400, u"The backup operation could not be started. Unable to retreive the platform type from the registry."},
     {400, u"The backup operation could not be started. Unable to retreive the platform type from the registry."},
     {400, u"The backup operation could not be started. Unable to retreive the platform type from the registry."},
     [](Client& c) {
       // Without the key the open fails and the server is never asked, as no call at 9 shows.
       EXPECT_TRUE(c.Logged(u"QMAOSBR_StartSystemBackup. The RegOpenKeyEx Win API failed. Rc = 2"));
       EXPECT_FALSE(c.server.CalledAt(9));
     }},
    {"a platform type that is no 4-byte value refuses the backup",
     [](Client& c) {
       // Type written as a string, longer than the 4 bytes the query allows.
       c.ImportReg("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Orvane\\Base\\Configuration\\Platform]\n\"Type\"=\"QRA platform\"\n");
       InitWithDevices(c, {kRemote});
     },
     [](Client& c) { return QMAOSBR_StartSystemBackup(u"Remote", 1, c.message); },
     {400, u"The backup operation could not be started. Unable to retreive the platform type from the registry."},
     {400, u"The backup operation could not be started. Unable to retreive the platform type from the registry."},
     {400, u"The backup operation could not be started. Unable to retreive the platform type from the registry."},
     [](Client& c) {
       EXPECT_TRUE(c.Logged(u"QMAOSBR_StartSystemBackup. The RegQueryValueEx Win API failed. Rc = 234"));
       EXPECT_FALSE(c.server.CalledAt(9));
     }},
    {"a failing StartBackup reports the server's description and HRESULT",
     [](Client& c) {
       PlatformType(c, 4);
       c.server.failures[21] = win::E_FAIL;
       InitWithDevices(c, {kRemote});
     },
     [](Client& c) { return QMAOSBR_StartSystemBackup(u"Remote", 1, c.message); },
     {400, u"The backup operation could not be started."},
     {400, u"The backup operation could not be started."},
     {400, u"The backup operation could not be started."},
     [](Client& c) {
       // The log joins the export's text, the description the fake left, and the HRESULT in
       // decimal.
       EXPECT_TRUE(c.Logged(u"QMAOSBR_StartSystemBackup. A COM exception has been caught."));
       EXPECT_TRUE(c.Logged(u"The backup operation could not be started. The device is off line. hr = 2147500037"));
     }},
    {"without error info the server's description is empty",
     [](Client& c) {
       PlatformType(c, 4);
       c.server.failures[21] = win::E_ACCESSDENIED;
       // Without error-info support ServerDescription gives "", so the logged line has two spaces
       // between the text and "hr".
       c.server.supportsErrorInfo = false;
       InitWithDevices(c, {kRemote});
     },
     [](Client& c) { return QMAOSBR_StartSystemBackup(u"Remote", 1, c.message); },
     {400, u"The backup operation could not be started."},
     {400, u"The backup operation could not be started."},
     {400, u"The backup operation could not be started."},
     [](Client& c) { EXPECT_TRUE(c.Logged(u"The backup operation could not be started.  hr = 2147942405")); }},
    {"a device the server cannot ready stops the backup in CheckDeviceReady",
     [](Client& c) {
       PlatformType(c, 4);
       // The failure at 36 comes inside CheckDeviceReady, so the specification is never asked for
       // at 4.
       c.server.failures[36] = win::E_FAIL;
       InitWithDevices(c, {kRemote});
     },
     [](Client& c) { return QMAOSBR_StartSystemBackup(u"Remote", 1, c.message); },
     {400, u"Could not access the backup device."},
     {400, u"Could not access the backup device."},
     {400, u"Could not access the backup device."},
     [](Client& c) {
       EXPECT_TRUE(c.Logged(u"CheckDeviceReady. A COM exception has been caught."));
       EXPECT_FALSE(c.server.CalledAt(4));
     }},
    {"a running operation without errors leaves the buffer alone",
     [](Client&) {},
     [](Client& c) { return StatusOf(c, Status(u"QRASystemBackup_20260314_1530", 1, 10, 20, 0)); },
     {0, kUntouched}, {0, kUntouched}, {0, kUntouched}},
    {"a completed operation with errors answers 0 with the failure text",
     [](Client&) {},
     [](Client& c) { return StatusOf(c, Status(u"N", 4, 10, 20, 2)); },
     {0, u"Backup/Restore failed. Detailed information can be viewed in the Backup/Restore log files."},
     {0, u"Backup/Restore failed. Detailed information can be viewed in the Backup/Restore log files."},
     {0, u"Backup/Restore failed. Detailed information can be viewed in the Backup/Restore log files."},
     [](Client& c) {
       // Status 4 is within the normal range, yet 2 errors bring the failure text and this log
       // line; a status of 1 with no errors writes nothing, and status 5 is outside the range, so
       // it brings the text even with 0 errors, while the export answers 0 in every case.
       EXPECT_TRUE(c.Logged(u"QMAOSBR_GetOperationStatus. An error occured. Operation name = N, Current status = 4, "
                            u"Number of errors = 2, Completed size = 10, Total Size = 20"));
     }},
    {"a failed operation answers 0 with the failure text",
     [](Client&) {},
     [](Client& c) { return StatusOf(c, Status(u"N", 5, 0, 20, 0)); },
     {0, u"Backup/Restore failed. Detailed information can be viewed in the Backup/Restore log files."},
     {0, u"Backup/Restore failed. Detailed information can be viewed in the Backup/Restore log files."},
     {0, u"Backup/Restore failed. Detailed information can be viewed in the Backup/Restore log files."}},
    {"no status record leaves the outputs as they were",
     [](Client& c) { c.Init(); },
     [](Client& c) {
       // All four outputs start at -7, so an untouched set sums to -28.
       char16_t name[82] = u"before";
       std::int32_t status = -7, completed = -7, total = -7, errors = -7;
       const std::int32_t result = QMAOSBR_GetOperationStatus(name, &status, &completed, &total, &errors, c.message);
       EXPECT_EQ(std::u16string(name), u"before");
       EXPECT_EQ(status + completed + total + errors, -28);
       return result;
     },
     {0, kUntouched}, {0, kUntouched}, {0, kUntouched}},
    {"GetBackupInfo before GetNumOfBkps has no list",
     [](Client& c) { c.Init(); },
     [](Client& c) {
       // The backup list exists only after GetNumOfBkps.
       char16_t id[243], date[339], version[192];
       std::int32_t result = 0;
       return QMAOSBR_GetBackupInfo(id, date, &result, version, c.message);
     },
     {400, u"Could not get details of a system backup. The backup specification list is not initialized."},
     {400, u"Could not get details of a system backup. The backup specification list is not initialized."},
     {400, u"Could not get details of a system backup. The backup specification list is not initialized."}},
    {"the backups of a tape come from its tape list of class QCE_System",
     [](Client& c) {
       // A tape's list is asked for at 16, with the class and the device name joined by '@'; the
       // disk-list call at 35 is never made.
       c.server.backups = {{u"A1530", u"2005/06/14", u"03.03.06.02"}, {u"B1531", u"2005/06/15", u"03.03.06.02"}};
       InitWithDevices(c, {kTape});
     },
     [](Client& c) {
       std::int32_t count = -1;
       const std::int32_t result = QMAOSBR_GetNumOfBkps(u"PrimaryServerTape", &count, c.message);
       EXPECT_EQ(count, 2);
       return result;
     },
     {0, kUntouched}, {0, kUntouched}, {0, kUntouched},
     [](Client& c) {
       ASSERT_EQ(c.server.CallsAt(16).size(), 1u);
       EXPECT_EQ(c.server.CallsAt(16)[0].text, u"QCE_System@PrimaryServerTape");
       EXPECT_FALSE(c.server.CalledAt(35));
       EXPECT_TRUE(c.Logged(u"The QMAOSBR_GetNumOfBkps function has been called successfully. Number of backups = 2."));
     }},
    {"the backups of a disk come from its disk list after it is readied",
     [](Client& c) {
       c.server.backups = {{u"A1530", u"2005/06/14", u"03.03.06.02"}};
       InitWithDevices(c, {kRemote});
     },
     [](Client& c) {
       std::int32_t count = -1;
       const std::int32_t result = QMAOSBR_GetNumOfBkps(u"Remote", &count, c.message);
       EXPECT_EQ(count, 1);
       return result;
     },
     {0, kUntouched}, {0, kUntouched}, {0, kUntouched},
     [](Client& c) {
       // The disk is readied by the calls at 9 and 36 before its list is asked for at 35.
       std::vector<int> order;
       for (const auto& call : c.server.calls) order.push_back(call.position);
       EXPECT_EQ(order, (std::vector<int>{31, 9, 36, 35}));
       EXPECT_EQ(c.server.CallsAt(35)[0].text, u"QCE_System@Remote");
     }},
    {"a device of neither type has no backups",
     [](Client& c) {
       // Type 3 is neither tape nor disk, so neither list call is made and the count is 0.
       FakeDevice odd = kRemote;
       odd.type = 3;
       c.server.backups = {{u"A1530", u"2005/06/14", u"03.03.06.02"}};
       InitWithDevices(c, {odd});
     },
     [](Client& c) {
       std::int32_t count = -1;
       const std::int32_t result = QMAOSBR_GetNumOfBkps(u"Remote", &count, c.message);
       EXPECT_EQ(count, 0);
       return result;
     },
     {0, kUntouched}, {0, kUntouched}, {0, kUntouched},
     [](Client& c) { EXPECT_FALSE(c.server.CalledAt(16) || c.server.CalledAt(35)); }},
    {"backup details carry the time from the id; a short id none; past the count nothing is read",
     [](Client& c) {
       // The first id ends in _1530, so its date gains " 15:30"; "X12" is too short to carry a
       // time, so its date comes back unchanged.
       c.server.backups = {{u"QRASystemBackup_20050614_1530", u"2005/06/14", u"03.03.06.02", 4},
                           {u"X12", u"2006/01/01", u"03.03.06.02", 6}};
       InitWithDevices(c, {kRemote});
       std::int32_t count = 0;
       ASSERT_EQ(QMAOSBR_GetNumOfBkps(u"Remote", &count, c.message), 0);
       char16_t id[243], date[339], version[192];
       std::int32_t result = 0;
       ASSERT_EQ(QMAOSBR_GetBackupInfo(id, date, &result, version, c.message), 0);
       EXPECT_EQ(std::u16string(id), u"QRASystemBackup_20050614_1530");
       EXPECT_EQ(std::u16string(date), u"2005/06/14 15:30");
       EXPECT_EQ(result, 4);
       EXPECT_EQ(std::u16string(version), u"03.03.06.02");
       ASSERT_EQ(QMAOSBR_GetBackupInfo(id, date, &result, version, c.message), 0);
       EXPECT_EQ(std::u16string(date), u"2006/01/01");
       EXPECT_EQ(result, 6);
     },
     [](Client& c) {
       // A third read past the count of two is refused with the unexpected-exception text.
       char16_t id[243], date[339], version[192];
       std::int32_t result = 0;
       return QMAOSBR_GetBackupInfo(id, date, &result, version, c.message);
     },
     {400, u"Could not get details of a system backup. Unexpected exception."},
     {400, u"Could not get details of a system backup. Unexpected exception."},
     {400, u"Could not get details of a system backup. Unexpected exception."},
     [](Client& c) {
       EXPECT_TRUE(c.Logged(u"MAOSBR_GetBackupInfo function has been called successfully. Backup ID = "
                            u"QRASystemBackup_20050614_1530, Date = 2005/06/14 15:30, Result = 4, Version = 03.03.06.02"));
       EXPECT_TRUE(c.Logged(u"MAOSBR_GetBackupInfo. Unexpected exception has been caught."));
       // The list can still be freed after the refused read.
       EXPECT_EQ(QMAOSBR_CleanUpBackupList(0), 0);
       EXPECT_TRUE(c.Logged(u"QMAOSBR_CleanUpBackupList function has been called successfully."));
     }},
    {"a restore with an empty backup id readies no device",
     [](Client& c) { InitWithDevices(c, {kRemote}); },
     [](Client& c) { return QMAOSBR_StartSystemRestore(u"Remote", u"", c.message); },
     {401, u"Calling QMAOSBR_StartSystemRestore function failed because Backup ID is invalid."},
     {401, u"Calling QMAOSBR_StartSystemRestore function failed because Backup ID is invalid."},
     {401, u"Calling QMAOSBR_StartSystemRestore function failed because Backup ID is invalid."},
     [](Client& c) { EXPECT_FALSE(c.server.CalledAt(9)); }},
    {"a backup id too long for the restore id is refused like an empty one",
     [](Client& c) { InitWithDevices(c, {kRemote}); },
     [](Client& c) { return QMAOSBR_StartSystemRestore(u"Remote", std::u16string(65, u'i').c_str(), c.message); },
     {401, u"Calling QMAOSBR_StartSystemRestore function failed because Backup ID is invalid."},
     {401, u"Calling QMAOSBR_StartSystemRestore function failed because Backup ID is invalid."},
     {401, u"Calling QMAOSBR_StartSystemRestore function failed because Backup ID is invalid."},
     [](Client& c) { EXPECT_FALSE(c.server.CalledAt(9)); }},
    {"a restore asks for the backup id with the upgrade suffix",
     [](Client& c) { InitWithDevices(c, {kRemote}); },
     [](Client& c) { return QMAOSBR_StartSystemRestore(u"Remote", std::u16string(64, u'i').c_str(), c.message); },
     {0, kUntouched}, {0, kUntouched}, {0, kUntouched},
     [](Client& c) {
       // The empty-id and 65-character cases above are refused before any device is readied, which
       // no call at 9 shows.
       ASSERT_EQ(c.server.CallsAt(22).size(), 1u);
       // 64 characters plus the 15 of "#upgraderestore" make 79, the longest total under 80; the
       // start is recorded with the last argument 1.
       EXPECT_EQ(c.server.CallsAt(22)[0].text, std::u16string(64, u'i') + u"#upgraderestore");
       EXPECT_EQ(c.server.CallsAt(22)[0].number, 1);
       EXPECT_TRUE(c.Logged(u"QMAOSBR_StartSystemRestore. Restore operation has been started successfully."));
     }},
    {"a retension readies the tape device and retensions it",
     [](Client& c) { InitWithDevices(c, {kTape, kRemote}); },
     [](Client& c) { return QMAOSBR_TapeRetension(c.message); },
     {0, kUntouched}, {0, kUntouched}, {0, kUntouched},
     [](Client& c) {
       // Both devices exist, so the tape device must be picked by its name both for readiness and
       // for the retension.
       EXPECT_EQ(c.server.CallsAt(9)[0].text, u"PrimaryServerTape");
       ASSERT_EQ(c.server.CallsAt(27).size(), 1u);
       EXPECT_EQ(c.server.CallsAt(27)[0].text, u"PrimaryServerTape");
     }},
    {"a failing tape directory is reported with its own line",
     [](Client& c) {
       // Only the directory call fails; the export answers 400 with its own text.
       c.server.failures[15] = win::E_FAIL;
       InitWithDevices(c, {kTape});
     },
     [](Client& c) { return QMAOSBR_ListTape(c.message); },
     {400, u"Could not list the tape."}, {400, u"Could not list the tape."}, {400, u"Could not list the tape."},
     [](Client& c) { EXPECT_TRUE(c.Logged(u"QMAOSBR_ListTape. The GetBackupDeviceDirectoryAsync function failed.")); }},
    {"a cancel reaches the server",
     [](Client& c) { c.Init(); },
     [](Client& c) { return QMAOSBR_CancelOperation(c.message); },
     {0, kUntouched}, {0, kUntouched}, {0, kUntouched},
     [](Client& c) {
       // The cancel needs no device, only a bound interface.
       EXPECT_TRUE(c.server.CalledAt(24));
       EXPECT_TRUE(c.Logged(u"QMAOSBR_CancelOperation function has been called successfully."));
     }},
};

// Each case gets a fresh machine and client for each kind, so no state carries between runs.
TEST(BackupClient, EachCaseOnEachKindOfServer) {
  for (const Case& c : kCases) {
    for (FakeKind kind : {FakeKind::Older, FakeKind::Version2, FakeKind::Version3}) {
      SCOPED_TRACE(std::string(c.what) + " / " + KindName(kind));
      Client client(kind);
      c.arrange(client);
      // A failed ASSERT in arrange ends the whole test, skipping all later cases and kinds.
      if (testing::Test::HasFatalFailure()) return;
      // The sentinel is written again after arrange, so only the act's writes count against the
      // expected message.
      client.Reset();
      const std::int32_t result = c.act(client);
      const Outcome& expected = kind == FakeKind::Older ? c.older : kind == FakeKind::Version2 ? c.version2 : c.version3;
      EXPECT_EQ(result, expected.result);
      EXPECT_EQ(std::u16string(client.message), std::u16string(expected.message));
      c.check(client);
    }
  }
}

// No fake server is registered, so INIT fails and the later exports answer invalid interface; End
// still answers 0.
TEST(BackupClient, WithoutAServerEveryExportAfterInitHasNoInterface) {
  svtest::TestMachine machine;
  ASSERT_EQ(win::CoInitializeEx(nullptr, win::COINIT_APARTMENTTHREADED), win::S_OK);
  char16_t message[200] = {};
  EXPECT_EQ(QMAOSBR_INIT(message), 400);
  EXPECT_EQ(std::u16string(message), u"The backup/restore COM server could not be initialized.");
  std::int32_t count = 0;
  EXPECT_EQ(QMAOSBR_GetNumOfDevs(&count, message), 400);
  EXPECT_EQ(std::u16string(message), u"Invalid backup/restore interface.");
  EXPECT_EQ(QMAOSBR_StartSystemRestore(u"Remote", u"A1530", message), 400);
  EXPECT_EQ(std::u16string(message), u"Invalid backup/restore interface.");
  EXPECT_EQ(QMAOSBR_End(message), 0);
  win::CoUninitialize();
  // INIT's failing HRESULT appears in decimal in this line.
  const std::string line =
      "rescuvault | QMAOSBR_INIT. The CoCreateInstance or CLSIDFromProgID win API failed. Win32 error code = 2147746291";
  bool logged = false;
  // Any line of the install log may hold it.
  for (const auto& l : machine.InstallLogLines()) logged = logged || l.find(line) != std::string::npos;
  EXPECT_TRUE(logged);
}

// COM is not initialised on this thread, so INIT fails although a version-3 server is registered.
TEST(BackupClient, InitOnAThreadWithoutComFailsWithItsHresult) {
  svtest::TestMachine machine;
  FakeServer server(machine, FakeKind::Version3);
  char16_t message[200] = {};
  EXPECT_EQ(QMAOSBR_INIT(message), 400);
  EXPECT_EQ(QMAOSBR_End(message), 0);
  bool logged = false;
  for (const auto& l : machine.InstallLogLines())
    logged = logged || l.find("Win32 error code = 2147746288") != std::string::npos;  // CO_E_NOTINITIALIZED
  EXPECT_TRUE(logged);
}

}  // namespace
