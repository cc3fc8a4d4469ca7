#include "setup/view_command.h"

#include "platform/cp437.h"
#include "platform/host.h"
#include "platform/host_names.h"
#include "setup/config_editor.h"
#include "setup/display_codes.h"
#include "setup/display_render.h"
#include "setup/setup_files.h"

namespace tarnwik {
namespace {

constexpr char kForm[] = "\"tarncfg view [--color=auto|always|never] [--html OUT.html] FILE...\"";
constexpr char kPageTitle[] = "Bulletins";

SetupError Usage(const std::string& message) {
  return SetupError{message + "; the form is " + kForm, kSetupExitUsage};
}

std::string HostPath(const Host& host, const std::string& name) {
  if (IsAbsoluteHostName(name)) return name;
  return host.current_directory + "/" + name;
}

// The length of the UTF-8 sequence at `at` and its character, or 0 when the
// bytes there are not one well-formed sequence.
std::size_t Utf8Sequence(const std::string& text, std::size_t at, char32_t& c) {
  const auto lead = static_cast<unsigned char>(text[at]);
  std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
  if (length == 0 || lead > 0xF4 || at + length > text.size()) return 0;
  // The shift keeps the lead byte's payload: 0x1F, 0x0F or 0x07 for lengths 2, 3 and 4. For E2 82
  // AC that leaves 2, then (2 << 6) | 0x02 = 0x82, then (0x82 << 6) | 0x2C = 0x20AC.
  c = lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(text[at + i]);
    if ((next & 0xC0) != 0x80) return 0;
    c = (c << 6) | (next & 0x3F);
  }
  // Indexed by length, this refuses characters written longer than needed: C0 AF decodes to 0x2F,
  // below the 0x80 a two-byte form must reach. Surrogates and values past 0x10FFFF are refused as
  // well.
  constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (c < kSmallest[length] || c > 0x10FFFF || (c >= 0xD800 && c < 0xE000)) return 0;
  return length;
}

// A file name as the terminal is to show it: every control character (C0,
// DEL, and C1, which terminals also take as the start of a sequence) and every
// byte that is not part of a well-formed UTF-8 character as "?", so that no
// name can send the terminal a control sequence.
std::string TerminalText(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x80) {
      out += PrintedByte(text[i]);
      ++i;
      continue;
    }
    char32_t c = 0;
    const std::size_t length = Utf8Sequence(text, i, c);
    if (length == 0 || c < 0xA0) {
      out += '?';
      i += length == 0 ? 1 : length;
      continue;
    }
    out.append(text, i, length);
    i += length;
  }
  return out;
}

}  // namespace

int RunViewCommand(const Host& host, const std::vector<std::string>& args, bool out_is_terminal,
                   std::ostream& out) {
  ColorChoice color = ColorChoice::kAuto;
  std::string html;
  bool want_html = false;
  std::vector<std::string> files;
  bool options_done = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (options_done || a.empty() || a[0] != '-') {
      files.push_back(a);
    } else if (a == "--") {
      options_done = true;
    } else if (a.rfind("--color=", 0) == 0) {
      const std::optional<ColorChoice> when = ParseColorChoice(std::string_view(a).substr(8));
      if (!when) {
        throw Usage("--color takes auto, always or never, not \"" + PrintedText(a.substr(8)) +
                    "\"");
      }
      color = *when;
    } else if (a == "--html" || a.rfind("--html=", 0) == 0) {
      if (a == "--html") {
        if (i + 1 == args.size()) throw Usage("--html needs the name of the page to write");
        html = args[++i];
      } else {
        html = a.substr(7);
      }
      if (html.empty()) throw Usage("--html needs the name of the page to write");
      want_html = true;
    } else {
      throw Usage("unknown option \"" + PrintedText(a) + "\"");
    }
  }
  if (files.empty()) throw Usage("no file given");

  FileSystem& fs = *host.file_system;
  std::vector<DisplayPage> pages;
  for (const std::string& name : files) {
    const std::string path = HostPath(host, name);
    if (!IsRegularFile(fs, path)) {
      throw SetupError{"there is no file " + TerminalText(ShownHostName(path)), kSetupExitFiles};
    }
    // A file named here is read through a link (reading it is the point),
    // but a FIFO or a device is refused, never waited on.
    pages.push_back({name, ParseDisplayFile(ReadWholeFile(fs, path, Links::kFollowed))});
  }

  if (want_html) {
    const std::string path = HostPath(host, html);
    WriteWholeFile(fs, path, RenderHtmlPage(kPageTitle, pages));
    out << "wrote " << TerminalText(ShownHostName(path)) << " (" << pages.size()
        << (pages.size() == 1 ? " file)\n" : " files)\n");
    return kSetupExitOk;
  }

  const bool colored = WritesColor(color, out_is_terminal);
  const TerminalColors mode = TerminalColorsFor(host.Setting("COLORTERM"));
  for (std::size_t n = 0; n < pages.size(); ++n) {
    if (pages.size() > 1)
      out << (n == 0 ? "" : "\n") << "==> " << TerminalText(pages[n].heading) << " <==\n";
    out << (colored ? RenderAnsi(pages[n].lines, mode) : RenderPlain(pages[n].lines));
  }
  return kSetupExitOk;
}

}  // namespace tarnwik
