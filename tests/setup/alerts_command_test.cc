// The forms of tarncfg alerts for a caller's hostile text: CSV quoting and
// its formula guard, JSON escaping, control bytes as "?", and an "@" that
// starts no colour code in the coloured form.
#include "setup/alerts_command.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "setup/display_codes.h"
#include "setup/display_render.h"

namespace tarnwik {
namespace {

// Builds the one alert that the tests below pass through the CSV, JSON and coloured forms. Only
// the user text varies, so any difference in the output comes from the caller's name; the test of
// the times overwrites called and recorded afterwards. The heading opens with an @X colour code on
// purpose: it belongs to the board and must vanish from the CSV and from the plain rendering,
// while the same characters in a caller's name must stay as text.
AlertRecord Alert(const std::string& user) {
  AlertRecord a;
  a.recorded = "2027-01-03 03:00:00";
  a.node = 2;
  a.called = "1995-12-21 10:48";
  a.call_date = "12-21-95";
  a.call_time = "10:48";
  a.rule = 1;
  a.bulletin = "NoMatch.blt";
  a.heading = "@X0FUser at diff. Caller ID number than last time.";
  a.user = user;
  a.cid = "3015550199";
  a.previous = "3015550124";
  a.data = "301-555-0123";
  a.voice = "301-555-0124";
  return a;
}

// The columns that follow the user field, with the CRLF that ends the row. They mirror cid,
// previous, data and voice in Alert, so a change there must be made here too.
constexpr char kRest[] = ",3015550199,3015550124,301-555-0123,301-555-0124\r\n";

// Compares the whole output, so a stray quote, a shifted column or a wrong line end fails as well.
// A comma or a quote puts the field in quotes, with inner quotes doubled; a leading =, - or @ gets
// an apostrophe before it. CR and LF become "?" and so need no quoting, and the CP437 byte 0x82
// comes out as the two UTF-8 bytes of é.
TEST(AlertsForms, CsvQuotesAndGuardsEveryCallerText) {
  struct Case {
    const char* user;
    const char* field;
  };
  const Case kCases[] = {
      {"JOHN DOE", "JOHN DOE"},
      {"DOE, JOHN", "\"DOE, JOHN\""},
      {"JOHN \"JD\" DOE", "\"JOHN \"\"JD\"\" DOE\""},
      {"=HYPERLINK(1)", "'=HYPERLINK(1)"},
      {"-1+2", "'-1+2"},
      {"@SUM", "'@SUM"},
      {"A\rB\nC\x1b", "A?B?C?"},
      {"\x82MILE", "\xC3\xA9MILE"},
  };
  for (const Case& c : kCases) {
    const std::string csv = AlertsCsv({Alert(c.user)});
    const std::string expected =
        "recorded,node,called,call_date,call_time,rule,bulletin,heading,user,cid,previous,data,"
        "voice\r\n2027-01-03 03:00:00,2,1995-12-21 10:48,12-21-95,10:48,1,NoMatch.blt,User at "
        "diff. Caller ID number than last time.," +
        std::string(c.field) + kRest;
    EXPECT_EQ(csv, expected) << c.user;
  }
}

TEST(AlertsForms, JsonEscapesEveryCallerText) {
  EXPECT_EQ(AlertsJson({}), "[]\n");
  const std::string json = AlertsJson({Alert("JO\"HN\\ \x82\x07")});
  EXPECT_NE(json.find("\"user\": \"JO\\\"HN\\\\ \xC3\xA9?\""), std::string::npos) << json;
  EXPECT_NE(json.find("{\"recorded\": \"2027-01-03 03:00:00\", \"node\": 2, "), std::string::npos)
      << json;
  EXPECT_NE(json.find("\"rule\": 1, \"bulletin\": \"NoMatch.blt\""), std::string::npos) << json;
}

TEST(AlertsForms, TheColouredFormStartsNoCodeAtACallersAt) {
  // Goes through the display parser as well as the writer, because only the parser shows whether
  // the @X4F in the name was taken as a code. If it were, the plain text would read AB? and the
  // name would split into spans of different colours.
  const std::vector<DisplayLine> lines = ParseDisplayFile(AlertsDisplayText({Alert("A@X4FB\x1b")}));
  const std::string plain = RenderPlain(lines);
  EXPECT_NE(plain.find("   User Name : A@X4FB?   Last on : 12-21-95 10:48\n"), std::string::npos)
      << plain;
  EXPECT_NE(plain.find("1995-12-21 10:48  node 2  NoMatch.blt\nUser at diff."), std::string::npos)
      << plain;
  // The name's colour is the detail lines' own, light grey.
  for (const DisplaySpan& span : lines[2]) EXPECT_EQ(span.colors, (DisplayColors{7, 0, false}));
}

TEST(AlertsForms, WhatTheDatabaseHoldsForTheTimesIsPrintedTooInEveryForm) {
  // Here the name is harmless and the stored times carry the bytes: called holds an escape
  // sequence and a colour code. The ESC turns into "?", and @X4F must survive as text in the
  // coloured form too.
  AlertRecord a = Alert("JOHN DOE");
  a.called = "1995\x1b[2J@X4F";
  EXPECT_NE(AlertsJson({a}).find("\"called\": \"1995?[2J@X4F\""), std::string::npos);
  EXPECT_NE(AlertsCsv({a}).find(",1995?[2J@X4F,"), std::string::npos);
  EXPECT_NE(RenderPlain(ParseDisplayFile(AlertsDisplayText({a}))).find("1995?[2J@X4F  node 2"),
            std::string::npos);
  // With called empty the display heads the alert with "recorded" and that time instead, so the
  // second value has to be cleaned on this path as well. CR and LF each give their own "?".
  a.called.clear();
  a.recorded = "2027\r\n";
  EXPECT_NE(AlertsJson({a}).find("\"recorded\": \"2027??\""), std::string::npos);
  EXPECT_NE(RenderPlain(ParseDisplayFile(AlertsDisplayText({a}))).find("recorded 2027??  node 2"),
            std::string::npos);
}

}  // namespace
}  // namespace tarnwik
