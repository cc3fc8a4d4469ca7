// The "@X" code parser and the forms tarncfg view writes: every colour pair,
// the malformed and unknown codes shown as text, and what each form does with
// CP437 and control characters.
#include "setup/display_codes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/cp437.h"
#include "setup/display_render.h"

namespace tarnwik {
namespace {

// Checks the path of a bulletin from bytes to output: ParseDisplayFile cuts the bytes into lines
// of coloured spans, and the plain, ANSI and HTML renderers draw those lines. Most parser tests
// are tables that compare whole span lists, so a span split in two or an empty one left over fails
// as surely as wrong text. Colors() takes the foreground first, while a code in a file has the
// background digit first: "@X1E" is Colors(14, 1).
DisplayColors Colors(int fg, int bg, bool blink = false) { return {fg, bg, blink}; }

TEST(DisplayCodes, EveryColourPairInEitherLetterCase) {
  const char* hex[] = {"0123456789ABCDEF", "0123456789abcdef"};
  for (const char* digits : hex) {
    // The first digit holds the background in its low three bits and blink in its top bit. For
    // "9E", b is 9, which gives background 1 with blink, and f is 14.
    for (int b = 0; b < 16; ++b) {
      for (int f = 0; f < 16; ++f) {
        const std::string code = {digits[b], digits[f]};
        DisplayColors colors;
        ASSERT_TRUE(ParseColorCode(code, colors)) << code;
        EXPECT_EQ(colors, Colors(f, b & 7, b >= 8)) << code;
        // The same code inside a file colours the text after it.
        EXPECT_EQ(ParseDisplayFile("@X" + code + "x"),
                  (std::vector<DisplayLine>{{{"x", Colors(f, b & 7, b >= 8)}}}))
            << code;
      }
    }
  }
}

TEST(DisplayCodes, MalformedAndUnknownCodesStayInTheText) {
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<DisplayLine> lines;
  };
  const DisplayColors grey;  // 07, where every file starts
  // A failed code gives up only its own "@X", and parsing goes on with the next byte: in
  // "@X@X1Eok" the second "@" still starts a good code. A code with no text after it leaves no
  // span, so "@X4F@X0B" is one line without spans. The Ctrl-Z literal is split because "\x1AF"
  // would be read as a single hex escape.
  const Case cases[] = {
      {"non-hex first digit", "@XG1 a", {{{"@XG1 a", grey}}}},
      {"non-hex second digit", "@X1Z a", {{{"@X1Z a", grey}}}},
      {"lower-case x is no code", "@x1F", {{{"@x1F", grey}}}},
      {"cut after @", "ab@", {{{"ab@", grey}}}},
      {"cut after @X", "ab@X", {{{"ab@X", grey}}}},
      {"cut after one digit", "ab@X4", {{{"ab@X4", grey}}}},
      {"cut by a line end", "@X4\r\nF", {{{"@X4", grey}}, {{"F", grey}}}},
      {"cut by Ctrl-Z",
       "@X4\x1A"
       "F",
       {{{"@X4", grey}}}},
      {"other @ codes", "@USER@ @CLS@@@", {{{"@USER@ @CLS@@@", grey}}}},
      {"a bad code, then a good one", "@X@X1Eok", {{{"@X", grey}, {"ok", Colors(14, 1)}}}},
      {"a code right after a bad @X", "@X@X0F", {{{"@X", grey}}}},
      {"codes only", "@X4F@X0B", {{}}},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseDisplayFile(c.bytes), c.lines) << c.name;
}

TEST(DisplayCodes, LinesColoursAndTabs) {
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<DisplayLine> lines;
  };
  const DisplayColors grey;
  // An empty file has no lines, but "\r\n\r\n" has two empty ones, since a line end closes a line
  // and opens none. Tabs count columns from the line's start: in "ab\tc\t" the first adds 6 spaces
  // to reach column 8, and after "c" the second adds 7 to reach 16.
  const Case cases[] = {
      {"empty file", "", {}},
      {"CR LF, lone LF, lone CR",
       "a\r\nb\nc\rd",
       {{{"a", grey}}, {{"b", grey}}, {{"c", grey}}, {{"d", grey}}}},
      {"last line end closes no further line", "a\r\n", {{{"a", grey}}}},
      {"empty lines", "\r\n\r\n", {{}, {}}},
      {"colours carry over line ends",
       "@X4Fa\r\nb",
       {{{"a", Colors(15, 4)}}, {{"b", Colors(15, 4)}}}},
      {"same colour again joins the span", "a@X07b@X1Ec", {{{"ab", grey}, {"c", Colors(14, 1)}}}},
      {"Ctrl-Z ends the text",
       "a\x1A"
       "b\r\nc",
       {{{"a", grey}}}},
      {"tab to the next multiple of 8", "ab\tc\t", {{{"ab      c       ", grey}}}},
      {"control characters kept", "\x01\x1b[2J", {{{"\x01\x1b[2J", grey}}}},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseDisplayFile(c.bytes), c.lines) << c.name;
}

TEST(DisplayRender, PlainTextHasNoCodesAndUnicodeGlyphs) {
  // The escape byte comes out as the CP437 arrow, so "[31m" stays visible text and colours
  // nothing.
  const auto lines = ParseDisplayFile("@X4F Title @X0F\r\n\xC9\xCD\xBB \x82t\xE9\r\n\x1b[31m");
  EXPECT_EQ(RenderPlain(lines), " Title \n╔═╗ étΘ\n←[31m\n");
}

TEST(DisplayRender, AnsiSetsEveryColourAndResetsAtEachLineEnd) {
  // Each span starts with 0, which clears blink and colours left from before; a line without spans
  // gets no codes at all. In "@X8C" the 8 is blink on background 0, hence "5" and "40".
  const auto lines = ParseDisplayFile("@X4Fab@X0E\r\n\r\n@X8Cc\x1b");
  EXPECT_EQ(RenderAnsi(lines, TerminalColors::kSixteen),
            "\x1b[0;97;41mab\x1b[0m\n"
            "\n"
            "\x1b[0;5;91;40mc\xE2\x86\x90\x1b[0m\n");
  // Foreground 6 is brown, with its green halved to 85, and not the dark yellow 170,170,0 that a
  // plain bit pattern would give.
  EXPECT_EQ(RenderAnsi(ParseDisplayFile("@X16x"), TerminalColors::kTrueColor),
            "\x1b[0;38;2;170;85;0;48;2;0;0;170mx\x1b[0m\n");
  // Every CGA colour lands on the terminal colour of the same name.
  const int sixteen[16] = {30, 34, 32, 36, 31, 35, 33, 37, 90, 94, 92, 96, 91, 95, 93, 97};
  for (int f = 0; f < 16; ++f) {
    // The background is the foreground without its bright bit. For f = 9 the codes are 94 and 44,
    // the latter from 40 + 94 % 10.
    const std::string out = RenderAnsi({{{"x", Colors(f, f & 7)}}}, TerminalColors::kSixteen);
    EXPECT_EQ(out, "\x1b[0;" + std::to_string(sixteen[f]) + ";" +
                       std::to_string(40 + (sixteen[f] % 10)) + "mx\x1b[0m\n")
        << f;
  }
  EXPECT_EQ(TerminalColorsFor("truecolor"), TerminalColors::kTrueColor);
  EXPECT_EQ(TerminalColorsFor("24bit"), TerminalColors::kTrueColor);
  EXPECT_EQ(TerminalColorsFor(""), TerminalColors::kSixteen);
}

// tarncfg view draws every byte of a bulletin as its glyph: plain text to a
// pipe and the HTML page carry no control byte but their own line ends, and a
// page heading's control bytes show as "?".
TEST(DisplayRender, NoControlByteOfABulletinReachesTheOutput) {
  std::string bytes = "@X07 ";
  for (int b = 0; b < 0x20; ++b) {
    // CR, LF and Ctrl-Z act on the parser: they would end the line or the text and hide the bytes
    // that follow from the test.
    if (b != '\r' && b != '\n' && b != 0x1A) bytes += static_cast<char>(b);
  }
  bytes += "\x7F\r\n";
  const auto lines = ParseDisplayFile(bytes);
  const std::string page = RenderHtmlPage("T", {{"a\x1B[2J.BLT", lines}});
  for (const std::string& out : {RenderPlain(lines), page}) {
    for (const char c : out) {
      // The cast matters where char is signed: UTF-8 bytes above 0x7F would be negative without
      // it.
      EXPECT_FALSE(IsControlByte(static_cast<unsigned char>(c)) && c != '\n') << int{c};
    }
  }
  EXPECT_NE(page.find("<h2>a?[2J.BLT</h2>"), std::string::npos);
}

TEST(DisplayRender, HtmlEscapesTextAndWrapsAt80Columns) {
  // 85 columns wrap into 80 and 5. The line has no code of its own, so both pieces also show that
  // the colour of the line before carries over.
  const std::string long_line(85, 'x');
  const std::string page =
      RenderHtmlPage("T<&>", {{"a&b.BLT", ParseDisplayFile("@X1E<b>&\"\r\n" + long_line)}});
  EXPECT_NE(page.find("<title>T&lt;&amp;&gt;</title>"), std::string::npos);
  EXPECT_NE(page.find("<h2>a&amp;b.BLT</h2>"), std::string::npos);
  EXPECT_NE(page.find("<span class=\"fe b1\">&lt;b&gt;&amp;&quot;</span>\n"), std::string::npos);
  EXPECT_NE(page.find("<span class=\"fe b1\">" + std::string(80, 'x') +
                      "</span>\n"
                      "<span class=\"fe b1\">xxxxx</span>\n"),
            std::string::npos);
  // Self-contained: nothing is fetched from elsewhere.
  for (const char* outside : {"http", "src=", "<link", "<script", "url("}) {
    EXPECT_EQ(page.find(outside), std::string::npos) << outside;
  }
}

}  // namespace
}  // namespace tarnwik
