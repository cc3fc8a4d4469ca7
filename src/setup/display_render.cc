/*
 * Turns parsed display lines into plain text, ANSI text or an HTML page. Each renderer walks lines
 * and then spans, passes the span's CP437 bytes through one glyph conversion and appends to a
 * string it returns. The ANSI and HTML forms take the span's colours too, as escape sequences or
 * as style classes. No state is kept between calls, so they may come in any order. Two small
 * functions at the end turn a colour option into a yes or no for the caller.
 */
#include "setup/display_render.h"

#include <cstdio>

#include "platform/cp437.h"

namespace tarnwik {
namespace {

constexpr int kScreenColumns = 80;

// The ANSI colour number (0-7) of each CGA colour's low three bits: CGA
// counts blue, green, red; ANSI red, green, blue.
constexpr int kAnsiOfCga[8] = {0, 4, 2, 6, 1, 5, 3, 7};

std::string Glyphs(const std::string& bytes) { return Cp437ToUtf8Glyphs(bytes); }

std::string Rgb(std::uint32_t rgb) {
  // Each channel is written in decimal, as SGR wants it: 0xAA5500 gives "170;85;0".
  return std::to_string((rgb >> 16) & 0xFF) + ";" + std::to_string((rgb >> 8) & 0xFF) + ";" +
         std::to_string(rgb & 0xFF);
}

// The leading 0 clears whatever the previous span set, so a blink cannot carry over into a span
// without one. In 16-colour mode, foreground 12 on background 1 gives "0;91;44": 12 & 7 is 4,
// which maps to 1, and 90 is added because 12 is a bright colour.
std::string Sgr(const DisplayColors& c, TerminalColors mode) {
  std::string sgr = "\x1b[0";
  if (c.blink) sgr += ";5";
  if (mode == TerminalColors::kTrueColor) {
    sgr += ";38;2;" + Rgb(CgaPalette()[c.foreground]);
    sgr += ";48;2;" + Rgb(CgaPalette()[c.background]);
  } else {
    const int fg = kAnsiOfCga[c.foreground & 7];
    sgr += ";" + std::to_string(c.foreground >= 8 ? 90 + fg : 30 + fg);
    sgr += ";" + std::to_string(40 + kAnsiOfCga[c.background & 7]);
  }
  return sgr + "m";
}

// Working byte by byte is sound on UTF-8, since the bytes of a multi-byte character are all 80h or
// above and cannot equal one of the four escaped characters.
void AppendHtmlEscaped(const std::string& utf8, std::string& out) {
  for (char c : utf8) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += PrintedByte(c);
    }
  }
}

char HexDigit(int n) { return "0123456789abcdef"[n]; }

std::string CssColor(std::uint32_t rgb) {
  // Exactly "#", six digits and the terminating NUL.
  char text[8];
  std::snprintf(text, sizeof text, "#%06x", static_cast<unsigned>(rgb));
  return text;
}

// The class names built here must match those AppendHtmlRow writes: "f" or "b" plus one
// hexadecimal digit, and "bl" for blinking.
std::string HtmlStyle() {
  std::string css =
      "body{background:#1c1c1c;color:#dcdcdc;font-family:sans-serif;margin:2em}\n"
      "h1{font-size:1.3em}h2{font-size:1.1em;margin:1.5em 0 .5em}\n"
      ".screen{display:block;width:80ch;margin:0;padding:.5em 1ch;background:#000;"
      "color:#aaaaaa;font-family:\"DejaVu Sans Mono\",\"Liberation Mono\",monospace;"
      "font-size:16px;line-height:1.15;white-space:pre;overflow:hidden}\n"
      ".bl{animation:bl 1s steps(1) infinite}@keyframes bl{50%{color:transparent}}\n";
  for (int n = 0; n < 16; ++n) {
    css += std::string(".f") + HexDigit(n) + "{color:" + CssColor(CgaPalette()[n]) + "}";
  }
  css += "\n";
  // Eight are enough, because blinking is a separate flag and not part of the background number.
  for (int n = 0; n < 8; ++n) {
    css += std::string(".b") + HexDigit(n) + "{background:" + CssColor(CgaPalette()[n]) + "}";
  }
  return css + "\n";
}

// One screen row of spans as HTML.
void AppendHtmlRow(const DisplayLine& row, std::string& out) {
  for (const DisplaySpan& span : row) {
    out += std::string("<span class=\"f") + HexDigit(span.colors.foreground) + " b" +
           HexDigit(span.colors.background) + (span.colors.blink ? " bl" : "") + "\">";
    AppendHtmlEscaped(Glyphs(span.text), out);
    out += "</span>";
  }
  out += "\n";
}

// A line cut into rows of at most 80 characters (an empty line is one row).
std::vector<DisplayLine> ScreenRows(const DisplayLine& line) {
  // Cutting is done on the CP437 bytes, where one byte is one column; after conversion to UTF-8 a
  // character may take several bytes.
  std::vector<DisplayLine> rows(1);
  std::size_t used = 0;
  for (const DisplaySpan& span : line) {
    std::size_t at = 0;
    while (at < span.text.size()) {
      // A new row starts only when another character is waiting, so 80 characters make one row and
      // 81 make two.
      if (used == kScreenColumns) {
        rows.emplace_back();
        used = 0;
      }
      // With 30 columns used, a span of 100 characters puts 50 here and 50 in the next row, both
      // in its colours.
      const std::size_t take = std::min(span.text.size() - at, kScreenColumns - used);
      rows.back().push_back({span.text.substr(at, take), span.colors});
      at += take;
      used += take;
    }
  }
  return rows;
}

}  // namespace

TerminalColors TerminalColorsFor(const std::string& colorterm) {
  return colorterm == "truecolor" || colorterm == "24bit" ? TerminalColors::kTrueColor
                                                          : TerminalColors::kSixteen;
}

std::string RenderPlain(const std::vector<DisplayLine>& lines) {
  std::string out;
  for (const DisplayLine& line : lines) {
    for (const DisplaySpan& span : line) out += Glyphs(span.text);
    out += "\n";
  }
  return out;
}

std::string RenderAnsi(const std::vector<DisplayLine>& lines, TerminalColors colors) {
  std::string out;
  for (const DisplayLine& line : lines) {
    for (const DisplaySpan& span : line) out += Sgr(span.colors, colors) + Glyphs(span.text);
    // A line without spans has set no colour and needs no reset.
    if (!line.empty()) out += "\x1b[0m";
    out += "\n";
  }
  return out;
}

std::string RenderHtmlPage(const std::string& title, const std::vector<DisplayPage>& pages) {
  std::string out =
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>";
  AppendHtmlEscaped(title, out);
  out += "</title>\n<style>\n" + HtmlStyle() + "</style>\n</head>\n<body>\n<h1>";
  AppendHtmlEscaped(title, out);
  out += "</h1>\n";
  for (const DisplayPage& page : pages) {
    out += "<h2>";
    AppendHtmlEscaped(page.heading, out);
    out += "</h2>\n<pre class=\"screen\">";
    for (const DisplayLine& line : page.lines) {
      for (const DisplayLine& row : ScreenRows(line)) AppendHtmlRow(row, out);
    }
    out += "</pre>\n";
  }
  return out + "</body>\n</html>\n";
}

std::optional<ColorChoice> ParseColorChoice(std::string_view value) {
  // The match is exact, letter case included.
  if (value == "auto") return ColorChoice::kAuto;
  if (value == "always") return ColorChoice::kAlways;
  if (value == "never") return ColorChoice::kNever;
  return std::nullopt;
}

bool WritesColor(ColorChoice choice, bool out_is_terminal) {
  return choice == ColorChoice::kAlways || (choice == ColorChoice::kAuto && out_is_terminal);
}

}  // namespace tarnwik
