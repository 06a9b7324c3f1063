// The wizard's helpers: registry strings, library buffers, the browser, and
// the programs it starts (recorded in the machine's action log).
#include <string>

#include "text_helpers.h"
#include "win/processes.h"
#include "win/text.h"
#include "wizard_fixture.h"

namespace readystep::testing {
namespace {

using WizardHelpers = WizardTest;

TEST_F(WizardHelpers, ReadRegistryStringReadsAtMost255Characters) {
  // Values of up to 255 characters are read whole. A 256-character value returns 234. A missing
  // value returns 2 silently. A missing key also returns 2 but logs one severity-0 line.
  Start();
  SetHklmString("Software\\Orvane\\Test", "Short", "04.04");
  SetHklmString("Software\\Orvane\\Test", "Longest", std::string(255, 'x'));
  SetHklmString("Software\\Orvane\\Test", "TooLong", std::string(256, 'y'));
  // Clears the lines logged while setting up, so that only the read is measured.
  libs.log.clear();
  struct Case {
    const char* key;
    const char* value;
    win::LONG result;
    std::string text;
    bool logged;
  };
  const Case cases[] = {
      {"Software\\Orvane\\Test", "Short", 0, "04.04", false},
      {"Software\\Orvane\\Test", "Longest", 0, std::string(255, 'x'), false},
      {"Software\\Orvane\\Test", "TooLong", 234, "", false},
      {"Software\\Orvane\\Test", "Missing", 2, "", false},
      {"Software\\Orvane\\NoSuchKey", "Short", 2, "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    libs.log.clear();
    std::string text;
    EXPECT_EQ(wizard->ReadRegistryString(HKEY_LOCAL_MACHINE, c.key, c.value, text), c.result);
    // The text is compared only on success, because on failure its content is not part of the
    // contract.
    if (c.result == 0) {
      EXPECT_EQ(text, c.text);
    }
    EXPECT_EQ(libs.log.size(), c.logged ? 1u : 0u);
    if (c.logged) {
      EXPECT_EQ(libs.log[0], (LogLine{0, u"Cannot open registry key due to Windows error 2"}));
    }
  }
}

TEST(WizardTextHelpers, BuffersAreCutAtTheFirstNul) {
  // TextLengthToNul stops at the first NUL or at the given length, whichever comes first.
  // BufferToText takes a byte count: `sizeof device` is 16 bytes, or 8 characters, which are cut
  // at the NUL to "Tape".
  EXPECT_EQ(TextLengthToNul("abc\0def", 7), 3u);
  EXPECT_EQ(TextLengthToNul("abcdef", 4), 4u);
  EXPECT_EQ(TextLengthToNul(u"", 5), 0u);
  const char16_t device[8] = {u'T', u'a', u'p', u'e', 0, u'x', u'y', u'z'};
  EXPECT_EQ(BufferToText(device, sizeof device), u"Tape");
  const char16_t full[3] = {u'a', u'b', u'c'};
  EXPECT_EQ(BufferToText(full, sizeof full), u"abc");
  EXPECT_EQ(BufferToText(full, 5), u"ab");  // an odd byte count takes whole characters only
}

TEST(WizardDefaultBrowser, TheProgramIsTakenFromItsCommand) {
  // A quoted program yields the text inside the quotes. An unquoted one loses a trailing switch
  // but keeps blanks in its path and a trailing %1. An empty command yields empty.
  struct Case {
    std::u16string_view command;
    std::u16string_view browser;
  };
  for (const Case& c : {
           Case{u"\"C:\\Program Files\\Web\\browse.exe\" -nohome \"%1\"", u"C:\\Program Files\\Web\\browse.exe"},
           Case{u"\"unclosed C:\\web\\b.exe -x", u"\"unclosed C:\\web\\b.exe"},
           Case{u"C:\\PROGRA~1\\Web\\browse.exe -nohome", u"C:\\PROGRA~1\\Web\\browse.exe"},
           Case{u"C:\\Web Stuff\\browse.exe", u"C:\\Web Stuff\\browse.exe"},
           Case{u"browse.exe %1", u"browse.exe %1"},
           Case{u"", u""},
       }) {
    SCOPED_TRACE(win::ToUtf8(c.command));
    EXPECT_EQ(BrowserFromCommand(c.command), c.browser);
  }
}

TEST_F(WizardHelpers, NotepadAndTheBrowserOnlyReachTheActionLog) {
  // The http open command registered here supplies the browser for the step 7 link. The later
  // import must not change it, because the browser is looked up once per run. OpenInBrowser with
  // false shell-opens the page itself, and with true it opens the page through the browser.
  machine.ImportReg("Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CLASSES_ROOT\\http\\shell\\open\\command]\r\n"
                    "@=\"\\\"C:\\\\Program Files\\\\Web\\\\browse.exe\\\" -nohome\"\r\n");
  Start();
  wizard->ViewWizardLog();
  wizard->ShowStep(7);
  Click(Ctl::lblDISKSPACE_Link);
  // The browser is found once per run.
  machine.ImportReg("Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CLASSES_ROOT\\http\\shell\\open\\command]\r\n"
                    "@=\"other.exe\"\r\n");
  wizard->OpenInBrowser(u"D:\\page.htm", false);
  wizard->OpenInBrowser(u"D:\\page.htm", true);
  EXPECT_EQ(machine.Actions(),
            (std::vector<std::string>{"exec notepad \"D:\\Orvane\\Data\\readystep.log\"",
                                      "shell open C:\\Program Files\\Web\\browse.exe C:\\\\SV_FreeDiskSpace.htm",
                                      "shell open D:\\page.htm",
                                      "shell open C:\\Program Files\\Web\\browse.exe D:\\page.htm"}));
}

// Notepad takes the path as one argument, blanks and all.
TEST_F(WizardHelpers, NotepadGetsAPathWithBlanksWhole) {
  Start();
  wizard->OpenInNotepad(u"D:\\Orvane Data\\Backup Logs\\cust Restore.log");
  ASSERT_FALSE(machine.Actions().empty());
  const std::string action = machine.Actions().back();
  // The action must begin with "exec " so that the rest can be split back into arguments.
  ASSERT_EQ(action.rfind("exec ", 0), 0u) << action;
  EXPECT_EQ(win::CommandLineToArgs(win::FromUtf8(action.substr(5))),
            (std::vector<std::u16string>{u"notepad", u"D:\\Orvane Data\\Backup Logs\\cust Restore.log"}));
}

TEST_F(WizardHelpers, TheViewLogButtonsOfTheFourTriosOpenTheWizardLog) {
  // Each of the four View Log buttons opens the same wizard log in Notepad. ShowLogTrio and
  // HideLogTrio set the visibility of all three controls together.
  Start();
  for (Ctl button : {Ctl::cmdPF_ViewLog, Ctl::cmdDB_ViewLog, Ctl::cmdBU_ViewLog, Ctl::cmdSysBU_ViewLog})
    Click(button);
  EXPECT_EQ(machine.Actions(), std::vector<std::string>(4, "exec notepad \"D:\\Orvane\\Data\\readystep.log\""));
  wizard->ShowLogTrio(Ctl::lblDB_LogTitle, Ctl::lblDB_LogLocation, Ctl::cmdDB_ViewLog);
  EXPECT_TRUE(view.visible[Ctl::lblDB_LogTitle] && view.visible[Ctl::lblDB_LogLocation] &&
              view.visible[Ctl::cmdDB_ViewLog]);
  wizard->HideLogTrio(Ctl::lblDB_LogTitle, Ctl::lblDB_LogLocation, Ctl::cmdDB_ViewLog);
  EXPECT_FALSE(view.visible[Ctl::lblDB_LogTitle] || view.visible[Ctl::lblDB_LogLocation] ||
               view.visible[Ctl::cmdDB_ViewLog]);
}

}  // namespace
}  // namespace readystep::testing
