// SpecialProcessing: the install's custom actions (stage 19). Runs inside
// the caller's transaction on InstallConnection; any nonzero answer makes
// the caller roll everything of this step back.
#include "special_processing.h"

#include <cstring>
#include <string>

#include "execute_if_absent.h"
#include "install_log.h"
#include "kitwright/registry_values.h"
#include "serial_ports.h"
#include "sql_helpers.h"
#include "system_record.h"
#include "upgrade_sql.h"
#include "win/drives.h"
#include "win/hardware_probes.h"
#include "win/sysinfo.h"
#include "win/text.h"

namespace schemora {

namespace {

enum SpecialProcessingCode : int {
  kDriveDNotFixed = 600,
  kDriveDSpaceUnreadable = 601,
  kDataNotUpdated = 602,
  kNewReleaseUnreadable = 603,
  kVersionNotUpdated = 604,
  kRowNotWritten = 605,  // a port row, or the old system record's delete
  kPieceNotInserted = 606,
};

// "04.04.04.02" and more: the release read gets room for 24 bytes.
constexpr int kReleaseLength = 24;

std::u16string Number(std::uint64_t value) { return win::ToWide(std::to_string(value)); }

// Logs the line and hands back `code`, so callers can write `return Fail(...)`.
int Fail(int code, const char* line) {
  LogError(kDatabaseSource, std::string("SpecialProcessing(..): ") + line);
  return code;
}

// 0 when the query fails; the service data and the system record header then carry 0 memory.
std::uint64_t PhysicalMemory() {
  win::MEMORYSTATUSEX status{};
  status.dwLength = sizeof status;
  return win::GlobalMemoryStatusEx(&status) ? status.ullTotalPhys : 0;
}

int UpdateServiceData(std::uint64_t memory) {
  if (win::GetDriveTypeW(u"D:\\") != win::DRIVE_FIXED) return Fail(kDriveDNotFixed, "GetDriveType Failed");
  win::DWORD sectors = 0, bytes = 0, freeClusters = 0, totalClusters = 0;
  if (!win::GetDiskFreeSpaceW(u"D:\\", &sectors, &bytes, &freeClusters, &totalClusters))
    return Fail(kDriveDSpaceUnreadable, "GetDiskFreeSpace Failed");
  // Bytes per cluster.
  std::uint64_t cluster = static_cast<std::uint64_t>(sectors) * bytes;
  // All in KiB, with the divisions done before multiplying. For 2,621,440 total clusters of 4096
  // bytes: 2560 * 4096 = 10,485,760. For 1,000,000 free clusters: 31250 * 4096 / 32 = 4,000,000.
  // The remainders are lost, so 1023 clusters count as 0.
  ServiceRecordData data{Clamp32(totalClusters / 1024 * cluster), 0, Clamp32(freeClusters / 32 * cluster / 32),
                         Clamp32(memory / 1024)};
  // The record's raw bytes, as they lie in memory, become one hex literal.
  std::u16string literal = BytesToHexLiteral(reinterpret_cast<const std::uint8_t*>(&data), sizeof data);
  if (ExecSql(u"UPDATE VXServiceRecord SET Data = " + literal + u" WHERE ServiceID = 1") != 0)
    return Fail(kDataNotUpdated, "Failed to UPDATE VXServiceRecord SET Data");
  return 0;
}

int UpdateServiceVersion() {
  // Room for the terminator after kReleaseLength characters.
  char16_t release[kReleaseLength + 1] = {};
  if (QMSI_GetNewVersion(release, kReleaseLength) != 0) return Fail(kNewReleaseUnreadable, "QMSI_GetNewVersion Failed");
  // The same quoted release text goes into both columns.
  std::u16string text = SqlString(release);
  if (ExecSql(u"UPDATE VXServiceRecord SET VersionID = " + text + u", OldestClientVersion = " + text +
              u" WHERE ServiceID = 1") != 0)
    return Fail(kVersionNotUpdated, "Failed to UPDATE VXServiceRecord SET VersionID and OldestClientVersion");
  return 0;
}

int InsertSerialPort(int port) {
  std::u16string n = Number(static_cast<std::uint64_t>(port));
  // The port number serves as both ResourceID and PortNumber; all other columns are fixed.
  std::u16string sql =
      u"INSERT INTO VXHWResource (ResourceID, CustID, HardwareType, VersionID, BootupState, NetworkNodeNumber, "
      u"SystemNodeNumber, CardNumber, PortNumber, Loc5, Loc6, ParentResource, Data) VALUES (" +
      n + u", 1, 2, '1.00', 4, 1, 1, 1, " + n + u", 0, 0, 0, 0X02000000802500000008)";
  // Any answer from ExecuteIfAbsent other than 0 becomes kRowNotWritten.
  return ExecuteIfAbsent(sql, 1) == 0 ? 0 : Fail(kRowNotWritten, "Failed to INSERT into VXHWResource");
}

// Lists every DOS device, keeps those named COM1 to COM9, asks each for its targets and records a
// port only when the first target is a serial line. The first failure stops the rest.
int RecordSerialPorts() {
  std::vector<std::u16string> names;
  if (int rc = myQueryDosDevice(nullptr, names)) return Fail(rc, "myQueryDosDevice Failed   1");
  for (const std::u16string& name : names) {
    std::optional<int> port = SerialPortNumber(name);
    if (!port) continue;
    std::vector<std::u16string> targets;
    if (int rc = myQueryDosDevice(name.c_str(), targets)) return Fail(rc, "myQueryDosDevice Failed   2");
    // A device with no targets is skipped, not treated as a failure.
    if (targets.empty() || !IsSerialTarget(targets.front())) continue;
    if (int rc = InsertSerialPort(*port)) return rc;
  }
  return 0;
}

int BuildSystemRecord(ByteStream& stream, std::uint64_t memory, bool upgrade) {
  SystemRecordHeader header{};
  // A zeroed header is added first to hold the front of the stream; the filled header is copied
  // over it at the end.
  if (stream.Add(&header, sizeof header)) return Fail(kStreamNoMemory, "AddByteStream Failed");
  header.headerSize = sizeof header;
  // The flag is passed on when the request is UPGRADE.
  if (int rc = GetDriveInfo(stream, &header.driveCount, upgrade)) return Fail(rc, "_GetDriveInfo Failed");
  header.physicalMemory = Clamp32(memory);
  header.one1 = 1;
  header.one2 = 1;
  if (int rc = GetLangInfo(stream, header)) return Fail(rc, "_GetLangInfo Failed");
  // Writes the finished header over the placeholder at the stream's start.
  std::memcpy(stream.Data(), &header, sizeof header);
  return 0;
}

// A piece whose RecordID another service's row holds is skipped by the
// insert; the record would then lack it, so that counts as not inserted.
bool PieceStored(std::size_t recordId) {
  // An error from the query also counts as not stored.
  try {
    return Found(*InstallConnection().connection, u"SELECT 1 FROM VXSystemRecord WHERE RecordID = " +
                                                      Number(recordId) + u" AND ServiceID = 1");
  } catch (const std::exception&) {
    return false;
  }
}

int StoreSystemRecord(const ByteStream& stream) {
  // The old record of ServiceID 1 goes first, so the pieces start again at RecordID 1.
  if (ExecuteIfAbsent(u"DELETE FROM VXSystemRecord WHERE ServiceID = 1", 1) != 0)
    return Fail(kRowNotWritten, "Failed to DELETE FROM VXSystemRecord");
  const std::vector<std::uint8_t>& bytes = stream.Bytes();
  std::size_t recordId = 0;
  // One row per kSystemRecordPiece bytes, with RecordIDs from 1; a stream two and a half pieces
  // long gives three rows, the last one shorter.
  for (std::size_t at = 0; at < bytes.size(); at += kSystemRecordPiece) {
    std::size_t length = std::min(kSystemRecordPiece, bytes.size() - at);
    std::u16string sql = u"INSERT INTO VXSystemRecord (RecordID, ServiceID, SysRecID, DataLen, Data) VALUES (" +
                         Number(++recordId) + u", 1, 1, " + Number(length) + u", " +
                         BytesToHexLiteral(bytes.data() + at, static_cast<long>(length)) + u")";
    // A piece counts only if its row can be found afterwards.
    if (ExecuteIfAbsent(sql, 1) != 0 || !PieceStored(recordId))
      return Fail(kPieceNotInserted, "Failed to INSERT INTO VXSystemRecord");
  }
  return 0;
}

}  // namespace

// Service data, release, serial ports, then the system record; the first failure's code ends the
// run.
int SpecialProcessing(ComponentRequest request) {
  LogInfo(kDatabaseSource, std::string("******* The SpecialProcessing () is called "));
  // Read once and used for both the service data and the system record header.
  std::uint64_t memory = PhysicalMemory();
  if (int rc = UpdateServiceData(memory)) return rc;
  if (int rc = UpdateServiceVersion()) return rc;
  // Serial ports are recorded only for INSTALL and REINSTALL.
  if (request == kInstallRequest || request == kReinstallRequest)
    if (int rc = RecordSerialPorts()) return rc;
  ByteStream stream;
  if (int rc = BuildSystemRecord(stream, memory, request == kUpgradeRequest)) return rc;
  return StoreSystemRecord(stream);
}

}  // namespace schemora
