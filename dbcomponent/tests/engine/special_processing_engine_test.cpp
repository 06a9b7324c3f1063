// The install's custom actions on the release's own database, inside a
// transaction as stage 19 runs them: the service record, the serial ports
// and the system record stream, byte for byte against a stream put
// together here from the record's description.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "install_helpers.h"
#include "release_database.h"
#include "special_processing.h"
#include "sql_helpers.h"
#include "test_machine.h"
#include "win/machine.h"

namespace {

using namespace schemora;

// D: of 2 TB with 1 TB free and 8 GB of memory: the figures need 64 bits on
// the way and the memory in bytes is clamped.
constexpr const char* kServer = R"({
  "drives": {
    "C:": {"freeBytes": 409600, "totalBytes": 4096000, "sectorsPerCluster": 1, "bytesPerSector": 512},
    "D:": {"freeBytes": 1099511627776, "totalBytes": 2199023255552},
    "Z:": {"type": "cdrom"}
  },
  "memory": {"totalPhysical": 8589934592, "availablePhysical": 4294967296},
  "dosDevices": {
    "COM1": ["\\Device\\Serial0"],
    "COM3": ["\\Device\\ModemDriver0", "\\Device\\Serial2"],
    "COM12": ["\\Device\\Serial11"],
    "LPT1": ["\\Device\\Parallel0"]
  }
})";

// The stream as the product's services read it.
class Stream {
 public:
  // Each value goes in little-endian order: U16 writes the low byte and then the next byte, and
  // U32 writes its low half and then its high half. For example, U32(512) gives 00 02 00 00.
  void U8(std::uint32_t v) { bytes.push_back(static_cast<std::uint8_t>(v)); }
  void U16(std::uint32_t v) { U8(v), U8(v >> 8); }
  void U32(std::uint32_t v) { U16(v), U16(v >> 16); }
  // Writes UTF-16 code units with no terminator and no length. Any length the reader needs is
  // written separately, as in the name entries below.
  void Text(const std::u16string& t) {
    for (char16_t c : t) U16(c);
  }
  // Two lowercase digits per byte, in stream order. This is the same form as the database's
  // encode(data, 'hex'), so the two strings compare directly.
  std::string Hex() const {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (std::uint8_t b : bytes) out += std::string{digits[b >> 4], digits[b & 15]};
    return out;
  }
  std::vector<std::uint8_t> bytes;
};

// There are 35 names, which take the ids 200 to 234 below. The stream is compared byte for byte,
// so each name must keep its exact spelling and case.
const std::u16string kVoiceNames[] = {
    u"North American English Voice Prompt", u"UK English(f) Voice Prompt", u"Australian English Voice Prompt",
    u"European French Voice Prompt", u"Canadian French Voice Prompt", u"German Voice Prompt",
    u"Italian Voice Prompt", u"Swedish Voice Prompt", u"Finnish Voice Prompt", u"Norweigian Voice Prompt",
    u"European Spanish Voice Prompt", u"Latin American Spanish Voice Prompt", u"Portuguese Voice Prompt",
    u"Brazilian Portuguese Voice Prompt", u"Russian Voice Prompt", u"Arabic Voice Prompt",
    u"UK English(m) Voice Prompt", u"Irish English Voice Prompt", u"Mandarin PRC Voice Prompt",
    u"Mandarin (Taiwan) Voice Prompt", u"Japanese Voice Prompt", u"Korean Voice Prompt", u"Thai Voice Prompt",
    u"Indonesian Voice Prompt", u"Dutch Voice Prompt", u"Danish Voice Prompt", u"Turkish Voice Prompt",
    u"Hungarian Voice Prompt", u"Czechoslovakian Voice Prompt", u"Polish Voice Prompt", u"Cantonese Voice Prompt",
    u"Austrian German Voice Prompt", u"IceLandic Voice Prompt", u"Japanese(INTEC) Voice Prompt",
    u"KRS English Voice Prompt"};
// There are seven names, which take the ids 300 to 306.
const std::u16string kTextNames[] = {u"English Text",        u"French Text",
                                     u"German Text",         u"Spanish Text",
                                     u"Brazilian Portugese Text", u"Traditional Chinese Text",
                                     u"Japanese Text"};

// Builds the record in the order the reader expects: a header, one entry per counted drive, then
// one fixed-form entry per voice and text name (id, digit string, length), and finally the name
// characters.
std::string ExpectedSystemRecord() {
  Stream s;
  s.U16(36), s.U16(0), s.U16(0), s.U16(0);
  s.U8(2), s.U8(0), s.U8(0), s.U8(0);  // C: and D:
  s.U32(0);
  s.U32(0xFFFFFFFF);  // 8 GB
  s.U8(1), s.U8(0), s.U8(0), s.U8(0);
  s.U32(1);
  s.U8(36), s.U8(8), s.U8(36), s.U8(1);
  s.U32(0);
  // The cluster counts follow from the figures in kServer. C: has 1 sector of 512 bytes per
  // cluster, so 4096000 and 409600 bytes give 8000 and 800. D: has 8 × 512 = 4096 bytes per
  // cluster, so 2^41 and 2^40 bytes give 536870912 and 268435456.
  s.Text(u"C:\\"), s.U16(0), s.U32(1), s.U32(512), s.U32(8000), s.U32(800);
  s.Text(u"D:\\"), s.U16(0), s.U32(8), s.U32(512), s.U32(536870912), s.U32(268435456);
  std::uint32_t id = 200;
  // The length is counted in UTF-16 units, not bytes. For example, "North American English Voice
  // Prompt" is written as 35.
  for (const auto& name : kVoiceNames) s.U32(id++), s.Text(u"0100010000010"), s.U16(name.size());
  id = 300;
  for (const auto& name : kTextNames) s.U32(id++), s.Text(u"0100010000010"), s.U16(name.size());
  for (const auto& name : kVoiceNames) s.Text(name);
  // All seven text names have an entry, but only the characters of the first text name follow.
  s.Text(kTextNames[0]);
  return s.Hex();
}

class SpecialProcessingTest : public ::testing::Test {
 protected:
  SpecialProcessingTest() {
    std::ofstream(win::MachinePath("hardware.json")) << kServer;
    machine.ImportReg(
        "Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\Software\\Orvane\\Setup]\n"
        "\"AttemptInstVersion\"=\"04.04.05.01\"\n");
  }
  // The install connection is shared state that Run's login leaves set. Resetting it here keeps
  // one test's session out of the next test.
  ~SpecialProcessingTest() override { InstallConnection().connection.reset(); }

  // As stage 19 does: in a transaction of the schema owner, rolled back on failure.
  int Run(ComponentRequest request) {
    // The login must succeed first, because the next line dereferences the connection that the
    // login sets up.
    EXPECT_EQ(LoginDatabaseAs(kSchemaOwnerLogin), 0);
    auto& connection = *InstallConnection().connection;
    connection.BeginTransaction();
    // Only a zero result is committed. Any failure rolls back, so checks after a failed run see
    // the database as it was before, for example the unchanged versionid.
    int rc = SpecialProcessing(request);
    if (rc == 0) EXPECT_TRUE(connection.Commit());
    else connection.Rollback();
    return rc;
  }
  // A null comes back as "(null)", so a missing row or value shows up in the comparison instead of
  // matching an empty string.
  std::string Value(const std::string& sql) const { return db.Value(sql).value_or("(null)"); }
  // Joins the hex of service 1's pieces in recordid order. A record split over several rows can
  // then be compared as one string.
  std::string SystemRecord() const {
    return Value("SELECT string_agg(encode(data, 'hex'), '' ORDER BY recordid) FROM vorn.vxsystemrecord "
                 "WHERE serviceid = 1");
  }
  // Matches only error lines of the Database source that carry exactly this text, so an error with
  // other text does not count.
  bool LoggedError(const std::string& text) const {
    for (const auto& line : machine.InstallLogLines())
      if (line.find(" | E || Database | " + text + " || DESIGNER") != std::string::npos) return true;
    return false;
  }

  svtest::TestMachine machine;
  svtest::ReleaseDatabase db{machine, "04.04.04.02", {}, "sysops"};
};

TEST_F(SpecialProcessingTest, InstallWritesTheServiceRecordTheRealSerialPortsAndTheSystemRecord) {
  ASSERT_EQ(Run(kInstallRequest), 0);
  // D: 2^31 KB, reserve 0, free 2^30 KB, memory 8 GB in KB.
  EXPECT_EQ(Value("SELECT encode(data, 'hex') FROM vorn.vxservicerecord WHERE serviceid = 1"),
            "00000080000000000000004000008000");
  // The release of 11 characters is stored whole.
  EXPECT_EQ(Value("SELECT versionid || ' ' || oldestclientversion FROM vorn.vxservicerecord WHERE serviceid = 1"),
            "04.04.05.01 04.04.05.01");
  // COM1 only: COM3's first target is a modem's, COM12 is no candidate.
  EXPECT_EQ(Value("SELECT string_agg(concat_ws(',', resourceid, custid, hardwaretype, versionid, bootupstate, "
                  "networknodenumber, systemnodenumber, cardnumber, portnumber, loc5, loc6, parentresource, "
                  "encode(data, 'hex')), ';') FROM vorn.vxhwresource"),
            "1,1,2,1.00,4,1,1,1,1,0,0,0,02000000802500000008");

  std::string expected = ExpectedSystemRecord();
  EXPECT_EQ(SystemRecord(), expected);
  // Pieces of 255 bytes numbered from 1, the last one shorter.
  std::size_t bytes = expected.size() / 2, pieces = (bytes + 254) / 255;
  EXPECT_EQ(Value("SELECT string_agg(recordid || ':' || datalen || ':' || sysrecid, ' ' ORDER BY recordid) "
                  "FROM vorn.vxsystemrecord WHERE serviceid = 1 AND datalen <> 255"),
            std::to_string(pieces) + ":" + std::to_string(bytes - (pieces - 1) * 255) + ":1");
  // A count equal to the maximum, with a minimum of 1, means the pieces are numbered 1 to n with
  // no gap.
  EXPECT_EQ(Value("SELECT count(*) || ' ' || min(recordid) || ' ' || max(recordid) FROM vorn.vxsystemrecord "
                  "WHERE serviceid = 1"),
            std::to_string(pieces) + " 1 " + std::to_string(pieces));

  // Again: the port row is kept, the system record written anew.
  ASSERT_EQ(Run(kReinstallRequest), 0);
  // The reinstall leaves exactly one port row, so the port is not added a second time.
  EXPECT_EQ(Value("SELECT count(*) FROM vorn.vxhwresource"), "1");
  EXPECT_EQ(SystemRecord(), expected);
}

TEST_F(SpecialProcessingTest, UpgradeLeavesThePortsAndReplacesTheWholeSystemRecord) {
  // Piece 40 lies past the end of the new record. Its absence afterwards shows the old record is
  // removed as a whole, not only overwritten piece by piece.
  db.Exec("INSERT INTO vorn.vxsystemrecord VALUES (1, 1, 1, 2, '\\xabcd'), (40, 1, 1, 1, '\\x01')");
  ASSERT_EQ(Run(kUpgradeRequest), 0);
  // An upgrade writes no port rows.
  EXPECT_EQ(Value("SELECT count(*) FROM vorn.vxhwresource"), "0");
  EXPECT_EQ(SystemRecord(), ExpectedSystemRecord());
  EXPECT_EQ(Value("SELECT count(*) FROM vorn.vxsystemrecord WHERE recordid = 40"), "0");
}

// Another service's row under a piece's RecordID would make that piece be
// skipped: the record is not written short, the step fails and rolls back.
TEST_F(SpecialProcessingTest, APieceTakenByAnotherServiceFailsTheStep) {
  db.Exec("INSERT INTO vorn.vxsystemrecord VALUES (3, 2, 1, 1, '\\x01')");
  // Besides the rollback of the system record, the port and service-record writes are undone too,
  // which the three checks below confirm.
  EXPECT_EQ(Run(kInstallRequest), 606);
  EXPECT_TRUE(LoggedError("SpecialProcessing(..): Failed to INSERT INTO VXSystemRecord"));
  EXPECT_EQ(Value("SELECT count(*) FROM vorn.vxsystemrecord WHERE serviceid = 1"), "0");
  EXPECT_EQ(Value("SELECT count(*) FROM vorn.vxhwresource"), "0");
  EXPECT_EQ(Value("SELECT versionid FROM vorn.vxservicerecord WHERE serviceid = 1"), "04.04.04.02");
}

TEST_F(SpecialProcessingTest, EachFailureAnswersItsCodeWithItsLine) {
  struct Case {
    const char* hardware;
    bool release;
    int code;
    const char* line;
  } cases[] = {
      {R"({"drives": {"D:": {"type": "cdrom"}}})", true, 600, "SpecialProcessing(..): GetDriveType Failed"},
      {R"({"drives": {"D:": {"freeBytes": 1, "totalBytes": 2, "error": 21}}})", true, 601,
       "SpecialProcessing(..): GetDiskFreeSpace Failed"},
      {R"({"drives": {"D:": {"freeBytes": 0, "totalBytes": 81920000}}})", true, 400,
       "SpecialProcessing(..): _GetDriveInfo Failed"},
      {kServer, false, 603, "SpecialProcessing(..): QMSI_GetNewVersion Failed"},
  };
  // Each case rewrites hardware.json. Only the last case deletes AttemptInstVersion (a "-" value
  // removes it). Because the cases run in order, the earlier cases still have the release.
  for (const auto& c : cases) {
    std::ofstream(win::MachinePath("hardware.json")) << c.hardware;
    if (!c.release)
      machine.ImportReg("Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\Software\\Orvane\\Setup]\n"
                        "\"AttemptInstVersion\"=-\n");
    EXPECT_EQ(Run(kInstallRequest), c.code) << c.line;
    EXPECT_TRUE(LoggedError(c.line)) << c.line;
  }
}

}  // namespace
