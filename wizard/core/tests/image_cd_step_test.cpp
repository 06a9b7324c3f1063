// Step 14: the drive text, the image CD's identification against the target
// platform and connectivity, and where Next leads.
#include "win/text.h"
#include "wizard_fixture.h"

namespace readystep::testing {
namespace {

// Before each test, the target is set to 7392qd over SMDI T1 and step 14 is shown. Every case
// therefore starts from the image CD page.
class ImageCdStep : public WizardTest {
 protected:
  void SetUp() override {
    Start();
    WizardState& state = wizard->State();
    state.targetPlatformName = u"7392qd";
    state.targetConnectivity = u"SMDI T1";
    wizard->ShowStep(14);
  }
  // Writes the image's identification file onto drive Z:, the drive the step offers first.
  void PutCd(const std::string& ini) const { machine.WriteFile("Z:\\image.ini", ini); }
  // Returns the step reached, then goes back to step 14. Each call therefore starts from the same
  // page, even after Next moved on.
  std::int16_t NextWith(const std::u16string& drive) {
    view.texts[Ctl::txtPType] = drive;
    Click(Ctl::cmdNavNext);
    const std::int16_t reached = Step();
    if (reached != 14) wizard->ShowStep(14);
    return reached;
  }
};

// Malformed entries keep step 14 and show the format message. The result label is cleared first,
// so each case proves the message afresh. "?:\" is accepted, but with no file it is the wrong CD,
// leading to step 15. Lower-case "z:\" finds the file and reaches step 17. The ini path is the
// typed drive with "image.ini" appended.
TEST_F(ImageCdStep, TheDriveTextMustBeALetterColonBackslash) {
  PutCd("[Image]\r\nPlatform=7392qd\r\nConnectivity=T1\r\n");
  EXPECT_EQ(view.Text(Ctl::txtPType), u"Z:\\") << "the text box starts with the CD drive";
  for (const char16_t* malformed : {u"Z:", u"Z:\\\\", u"ZZ\\", u"Z:/", u"", u"Z:\\x"}) {
    SCOPED_TRACE(win::ToUtf8(malformed));
    view.texts[Ctl::lblPT_Result] = u"";
    EXPECT_EQ(NextWith(malformed), 14);
    EXPECT_EQ(view.Text(Ctl::lblPT_Result), u"Invalid input. Please use format <Drive letter>:\\");
  }
  EXPECT_EQ(NextWith(u"?:\\"), 15) << "any first character is taken, and a drive without the file is the wrong CD";
  EXPECT_EQ(wizard->State().imageCdIniPath, u"?:\\image.ini");
  EXPECT_EQ(NextWith(u"z:\\"), 17);
  EXPECT_EQ(wizard->State().imageCdIniPath, u"z:\\image.ini");
}

TEST_F(ImageCdStep, TheCdMatchesOnThePlatformAndFor7392qdOnTheConnectivity) {
  // The platform must match exactly: "5318M" does not match "5318m". Connectivity is checked only
  // for 7392qd, where T1 pairs with SMDI T1 and QLK with Proprietary CTI, and a missing
  // Connectivity fails. For 5318m, any Connectivity, or none, matches.
  struct Case {
    const char* ini;
    const char16_t* platform;
    const char16_t* connectivity;
    std::int16_t reached;
  };
  const Case cases[] = {
      {"Platform=7392qd\r\nConnectivity=T1", u"7392qd", u"SMDI T1", 17},
      {"Platform=7392qd\r\nConnectivity=T1", u"7392qd", u"Proprietary CTI", 15},
      {"Platform=7392qd\r\nConnectivity=QLK", u"7392qd", u"Proprietary CTI", 17},
      {"Platform=7392qd\r\nConnectivity=QLK", u"7392qd", u"SMDI T1", 15},
      {"Platform=7392qd", u"7392qd", u"SMDI T1", 15},
      {"Platform=5318m\r\nConnectivity=QLK", u"5318m", u"SMDI T1", 17},
      {"Platform=5318m", u"5318m", u"Proprietary CTI", 17},
      {"Platform=5318M\r\nConnectivity=T1", u"5318m", u"SMDI T1", 15},
      {"Platform=5318m\r\nConnectivity=T1", u"7392qd", u"SMDI T1", 15},
      {"Connectivity=T1", u"7392qd", u"SMDI T1", 15},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.ini) + " / " + win::ToUtf8(c.platform) + " / " + win::ToUtf8(c.connectivity));
    PutCd(std::string("[Image]\r\n") + c.ini + "\r\n");
    wizard->State().targetPlatformName = c.platform;
    wizard->State().targetConnectivity = c.connectivity;
    EXPECT_EQ(NextWith(u"Z:\\"), c.reached);
  }
}

TEST_F(ImageCdStep, AMatchLeadsToTheRaidBlockWhenRaidIsUnsupported) {
  // A matching CD leads to step 16 instead of step 17 when RAID is unsupported.
  PutCd("[Image]\r\nPlatform=7392qd\r\nConnectivity=T1\r\n");
  wizard->State().raidUnsupported = true;
  EXPECT_EQ(NextWith(u"Z:\\"), 16);
}

}  // namespace
}  // namespace readystep::testing
