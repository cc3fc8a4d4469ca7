#include "setup/view_command.h"

#include "platform/host.h"
#include "setup/config_editor.h"
#include "setup/display_codes.h"
#include "setup/display_render.h"
#include "setup/setup_files.h"

namespace tarnwik {
namespace {

constexpr char kForm[] = "\"tarncfg view [--color=auto|always|never] [--html OUT.html] FILE...\"";
constexpr char kPageTitle[] = "Bulletins";

enum class ColorChoice { kAuto, kAlways, kNever };

SetupError Usage(const std::string& message) {
  return SetupError{message + "; the form is " + kForm, kSetupExitUsage};
}

std::string HostPath(const Host& host, const std::string& name) {
  if (!name.empty() && name[0] == '/') return name;
  return host.current_directory + "/" + name;
}

// A file name as a heading on the terminal: its control characters as "?", so
// that no name can send the terminal a control sequence.
std::string TerminalText(std::string text) {
  for (char& c : text) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  }
  return text;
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
      const std::string when = a.substr(8);
      if (when == "auto") {
        color = ColorChoice::kAuto;
      } else if (when == "always") {
        color = ColorChoice::kAlways;
      } else if (when == "never") {
        color = ColorChoice::kNever;
      } else {
        throw Usage("--color takes auto, always or never, not \"" + when + "\"");
      }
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
      throw Usage("unknown option \"" + a + "\"");
    }
  }
  if (files.empty()) throw Usage("no file given");

  FileSystem& fs = *host.file_system;
  std::vector<DisplayPage> pages;
  for (const std::string& name : files) {
    const std::string path = HostPath(host, name);
    if (!IsRegularFile(fs, path)) {
      throw SetupError{"there is no file " + path, kSetupExitFiles};
    }
    pages.push_back({name, ParseDisplayFile(ReadWholeFile(fs, path))});
  }

  if (want_html) {
    const std::string path = HostPath(host, html);
    WriteWholeFile(fs, path, RenderHtmlPage(kPageTitle, pages));
    out << "wrote " << path << " (" << pages.size()
        << (pages.size() == 1 ? " file)\n" : " files)\n");
    return kSetupExitOk;
  }

  const bool colored =
      color == ColorChoice::kAlways || (color == ColorChoice::kAuto && out_is_terminal);
  const TerminalColors mode = TerminalColorsFor(host.Setting("COLORTERM"));
  for (std::size_t n = 0; n < pages.size(); ++n) {
    if (pages.size() > 1)
      out << (n == 0 ? "" : "\n") << "==> " << TerminalText(pages[n].heading) << " <==\n";
    out << (colored ? RenderAnsi(pages[n].lines, mode) : RenderPlain(pages[n].lines));
  }
  return kSetupExitOk;
}

}  // namespace tarnwik
