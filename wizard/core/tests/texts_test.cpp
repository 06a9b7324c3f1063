// The string table and the loader that puts it on the form.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "form_layout.h"
#include "form_texts.h"
#include "step_table.h"
#include "string_table.h"
#include "win/text.h"

namespace readystep {
namespace {

std::string U8(const std::optional<std::u16string>& text) { return text ? win::ToUtf8(*text) : "<none>"; }

// Gathers every id the window asks for: two fixed headings, each step's caption and each non-empty
// control tag. Because value() throws on a tag that is not a number, this test also requires every
// non-empty tag in the form layout to be numeric.
TEST(WizardStringTable, EveryIdTheWindowUsesResolves) {
  const StringTable& table = WizardStrings();
  std::vector<std::uint16_t> ids = {1143, 1153};  // the headings of step 10
  for (const StepInfo& step : Steps()) ids.push_back(step.captionId);
  for (const ControlSpec& control : FormControls())
    if (!control.tag.empty()) ids.push_back(TagNumber(win::FromUtf8(control.tag)).value());
  for (std::uint16_t id : ids) {
    SCOPED_TRACE(id);
    // LoadMulti takes its id by reference and may move it past joined rows, so it gets a separate
    // variable.
    std::uint16_t next = id;
    EXPECT_TRUE(table.LoadMulti(next).has_value());
  }
}

// Each listed row must contain a line break. In the ordinary rows every LF has a CR just before
// it. The RAID rows (30002 to 30007) use bare LF and have no CR anywhere.
TEST(WizardStringTable, LineBreaksAreCrLfExceptInTheRaidRows) {
  struct Case {
    std::uint16_t id;
    bool lfOnly;
  };
  for (const Case& c : {Case{1003, false}, Case{1052, false}, Case{1112, false}, Case{1612, false},
                        Case{3002, false}, Case{30002, true}, Case{30004, true}, Case{30006, true},
                        Case{30007, true}}) {
    SCOPED_TRACE(c.id);
    const std::u16string text = WizardStrings().Load(c.id).value();
    ASSERT_NE(text.find(u'\n'), std::u16string::npos);
    if (c.lfOnly) {
      EXPECT_EQ(text.find(u'\r'), std::u16string::npos);
    } else {
      for (std::size_t i = 0; i < text.size(); ++i)
        if (text[i] == u'\n') {
          // The i > 0 test makes an LF at position 0 count as lone instead of reading before the
          // start of the text.
          EXPECT_TRUE(i > 0 && text[i - 1] == u'\r') << "lone LF at " << i;
        }
    }
  }
  // Rows that end in a line break or a blank keep it.
  EXPECT_EQ(WizardStrings().Load(30007).value().back(), u'\n');
  EXPECT_EQ(WizardStrings().Load(30004).value().back(), u'\n');
  // The trailing space shows the loader does not trim row text.
  EXPECT_EQ(U8(WizardStrings().Load(1310)), "Platform Type Validation - Wrong Sonavault Image CD ");
  const std::u16string raid = WizardStrings().Load(30002).value();
  // The last six characters end in LF followed by a space, so a blank after the final break also
  // survives.
  EXPECT_EQ(raid.substr(raid.size() - 6), u"CD. \n ");
}

// Texts must come back exactly as stored, with their double spaces, the space after a CRLF, three
// CRLFs in a row, the spelling "Finshed" and a heading with no full stop.
TEST(WizardStringTable, TextsKeepTheirOwnSpacingAndSpelling) {
  const StringTable& t = WizardStrings();
  EXPECT_NE(t.Load(1003)->find(u"system  (both"), std::u16string::npos);
  EXPECT_NE(t.Load(1052)->find(u"in sync. \r\n\r\n In order"), std::u16string::npos);
  EXPECT_NE(t.Load(1112)->find(u". Sonavault 4.0 GA\r\n\r\n\r\nYour server is running a release earlier"),
            std::u16string::npos);
  // 1122 and 1112 share their first 300 characters.
  EXPECT_EQ(t.Load(1122)->substr(0, 300), t.Load(1112)->substr(0, 300));
  EXPECT_EQ(t.Load(1142)->back(), u'0');  // no final full stop
  EXPECT_EQ(t.Load(1144)->back(), u'.');
  EXPECT_EQ(U8(t.Load(3020)), "Finshed");
  EXPECT_EQ(t.Load(3013), t.Load(3015));
  EXPECT_EQ(t.Load(3001), t.Load(3021));
  // 30006 must match 30002 in everything except the last two characters of 30002, which per the
  // check above are LF and a space.
  EXPECT_EQ(t.Load(30006)->substr(0, t.Load(30002)->size() - 2), t.Load(30002)->substr(0, t.Load(30002)->size() - 2));
}

// Uses a table built for this test to trace the joining rule. A row ending in '_' loses that
// underscore and is followed by the next id's row, and id ends on the last row used. For example,
// 10 "Hello _" plus 11 "wide_" plus 12 " world" gives "Hello wide world" with id 12.
TEST(WizardStringTable, UnderscoreJoinsRowsAndAdvancesTheId) {
  const StringRow rows[] = {
      {10, u"Hello _"}, {11, u"wide_"}, {12, u" world"}, {20, u"broken_"},
      {30, u"a__"},     {31, u""},      {32, u"never"},  {65535, u"last_"},
  };
  const StringTable table(rows);
  struct Case {
    std::uint16_t id;
    const char* text;
    std::uint16_t idAfter;
  };
  // "a__" drops only one underscore and joins the empty row 31, giving "a_". "broken_" has no row
  // 21, so the result is none but id still moves to 21. A missing id such as 99 stays put. 65535
  // "last_" gives none without wrapping to 0.
  for (const Case& c : {Case{10, "Hello wide world", 12}, Case{11, "wide world", 12}, Case{12, " world", 12},
                        Case{30, "a_", 31}, Case{20, "<none>", 21}, Case{99, "<none>", 99},
                        Case{65535, "<none>", 65535}}) {
    SCOPED_TRACE(c.id);
    std::uint16_t id = c.id;
    EXPECT_EQ(U8(table.LoadMulti(id)), c.text);
    EXPECT_EQ(id, c.idAfter);
  }
  // No row of the wizard's own table continues into the next.
  for (const StringRow& row : WizardStringRows()) {
    // Every row of the wizard's table must load as its own text and leave the id where it was, so
    // no row ends in a joining underscore.
    std::uint16_t id = row.id;
    EXPECT_EQ(WizardStrings().LoadMulti(id), std::u16string(row.text));
    EXPECT_EQ(id, row.id);
  }
}

// Surrounding spaces are ignored (" 101 " gives 101). Empty text, letters, trailing letters, a
// sign or a value above 65535 give no number. 65535 is the largest accepted.
TEST(WizardFormTexts, TagsReadAsNumbers) {
  struct Case {
    std::u16string_view tag;
    std::optional<std::uint16_t> id;
  };
  for (const Case& c : {Case{u"1003", 1003}, Case{u" 101 ", 101}, Case{u"", std::nullopt},
                        Case{u"abc", std::nullopt}, Case{u"10a", std::nullopt}, Case{u"-5", std::nullopt},
                        Case{u"70000", std::nullopt}, Case{u"65535", 65535}}) {
    SCOPED_TRACE(win::ToUtf8(c.tag));
    EXPECT_EQ(TagNumber(c.tag), c.id);
  }
}

// A small form: each control keeps its tag, tool tip and caption.
class SmallForm : public FormAccess {
 public:
  // A control as the loader sees it. toolTip is what the loader reads and tip is what SetToolTip
  // wrote. columns must be at least as long as columnTags, because SetColumnText writes by index.
  struct Item {
    FormItemKind kind;
    std::u16string tag, toolTip, caption, tip;
    bool refuses = false;  // setting the caption fails
    std::vector<std::u16string> columnTags, columns;
  };
  // formCaption starts as "form" so the test can see whether SetFormCaption was called.
  std::u16string formTag, formCaption = u"form";
  std::vector<Item> items;

  std::u16string FormTag() const override { return formTag; }
  void SetFormCaption(const std::u16string& t) override { formCaption = t; }
  std::size_t ControlCount() const override { return items.size(); }
  FormItemKind Kind(std::size_t i) const override { return items[i].kind; }
  std::u16string Tag(std::size_t i) const override { return items[i].tag; }
  std::u16string ToolTip(std::size_t i) const override { return items[i].toolTip; }
  void SetCaption(std::size_t i, const std::u16string& t) override {
    // Throwing here lets the test check that the loader carries on past a control whose caption
    // cannot be set.
    if (items[i].refuses) throw std::runtime_error("no caption");
    items[i].caption = t;
  }
  void SetToolTip(std::size_t i, const std::u16string& t) override { items[i].tip = t; }
  std::size_t ColumnCount(std::size_t i) const override { return items[i].columnTags.size(); }
  std::u16string ColumnTag(std::size_t i, std::size_t c) const override { return items[i].columnTags[c]; }
  void SetColumnText(std::size_t i, std::size_t c, const std::u16string& t) override { items[i].columns[c] = t; }
};

// The form tag 1001 and control tag 1000 get their rows. Tags that are non-numeric, empty or have
// no row (999) keep their design captions. A control that refuses its caption keeps it too.
TEST(WizardFormTexts, NumericTagsGetTheirRowsAndEverythingElseIsLeftAlone) {
  SmallForm form;
  form.formTag = u"1001";
  using K = FormItemKind;
  form.items = {
      {K::Other, u"1000", u"", u"design", u"", false, {}, {}},
      {K::Other, u"not a number", u"", u"keeps", u"", false, {}, {}},
      {K::Other, u"", u"", u"untagged", u"", false, {}, {}},
      {K::Other, u"999", u"", u"missing row", u"", false, {}, {}},
      {K::Other, u"1000", u"", u"refuses", u"", true, {}, {}},
      {K::Other, u"101", u"104", u"x", u"", false, {}, {}},
      {K::ListView, u"1000", u"", u"list", u"", false, {u"102", u"Device Name"}, {u"a", u"b"}},
  };
  LoadFormResStrings(form, WizardStrings());
  EXPECT_EQ(form.formCaption, u"Sonavault Upgrade Wizard");
  EXPECT_EQ(form.items[0].caption, u"Welcome");
  EXPECT_EQ(form.items[1].caption, u"keeps");
  EXPECT_EQ(form.items[2].caption, u"untagged");
  EXPECT_EQ(form.items[3].caption, u"missing row");
  EXPECT_EQ(form.items[4].caption, u"refuses");
  // Loading went on after the failures.
  EXPECT_EQ(form.items[5].caption, u"Cancel");
  // The tool tip text "104" is itself read as a tag, so the tip gets row 104.
  EXPECT_EQ(form.items[5].tip, u"&Finish");
  // A list view takes its column headers by their tags, not a caption.
  EXPECT_EQ(form.items[6].caption, u"list");
  // Column tag "102" is replaced by its row. The non-numeric "Device Name" leaves the column's old
  // text "b".
  EXPECT_EQ(form.items[6].columns, (std::vector<std::u16string>{u"< &Back", u"b"}));
}

}  // namespace
}  // namespace readystep
