/*
 * Turns the command's arguments into an alert filter, finds the caller database the nodes use,
 * reads its alert history and writes the matching records as text, CSV or JSON. RunAlertsCommand
 * drives this in order and checks all arguments before it looks for the database. The formatters
 * only build strings from the records; CSV and JSON take their values from one shared table of
 * columns, while the text form is written with display colour codes, then parsed and rendered with
 * or without colour. Failures leave as SetupError carrying a message and an exit code.
 */
#include "setup/alerts_command.h"

#include <cstdio>

#include "callerid/bulletins.h"
#include "callerid/caller_database.h"
#include "errors/error.h"
#include "platform/cp437.h"
#include "platform/dos_names.h"
#include "platform/host.h"
#include "platform/host_names.h"
#include "setup/board_database.h"
#include "setup/config_editor.h"
#include "setup/display_codes.h"
#include "setup/display_render.h"
#include "store/database_setting.h"

namespace tarnwik {
namespace {

constexpr char kForm[] =
    "\"tarncfg alerts [--since YYYY-MM-DD] [--node N] [--user NAME] [--csv|--json] "
    "[--color=auto|always|never]\"";

enum class Form { kText, kCsv, kJson };

SetupError Usage(const std::string& message) {
  return SetupError{message + "; the form is " + kForm, kSetupExitUsage};
}

// "YYYY-MM-DD", optionally followed by " HH:MM" or "THH:MM" (T becomes a blank).
std::string CheckSince(std::string text) {
  // The bounds test inside `digit` lets it be called for any index, so a short text gives false
  // instead of a read past the end. The separators are indexed directly, but only after `ok` has
  // established the length.
  auto digit = [&](std::size_t i) { return i < text.size() && text[i] >= '0' && text[i] <= '9'; };
  bool ok = text.size() == 10 || text.size() == 16;
  for (std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9}) ok = ok && digit(i);
  ok = ok && text[4] == '-' && text[7] == '-';
  if (ok && text.size() == 16) {
    ok = (text[10] == ' ' || text[10] == 'T') && digit(11) && digit(12) && text[13] == ':' &&
         digit(14) && digit(15);
    // Both spellings give the same filter text: "2024-05-01T08:30" becomes "2024-05-01 08:30".
    text[10] = ' ';
  }
  if (!ok) throw Usage("--since takes a date as YYYY-MM-DD (or YYYY-MM-DD HH:MM)");
  return text;
}

// Text read from the history (a caller's, or what the database holds) as a
// script reads it: printed form, in UTF-8.
std::string ScriptText(std::string_view bytes) { return Cp437ToUtf8Text(PrintedText(bytes)); }

// A heading without its colour codes.
std::string PlainHeading(std::string_view heading) {
  // The spans' texts are joined with nothing between them, neither between spans nor between
  // lines.
  std::string text;
  for (const DisplayLine& line : ParseDisplayFile(heading)) {
    for (const DisplaySpan& span : line) text += span.text;
  }
  return text;
}

// Spreadsheets take a field starting with one of these characters for a formula, so text gets an
// apostrophe in front: =1+2 becomes '=1+2. Number columns pass is_text false and stay as they are,
// so a minus sign keeps its meaning.
void AppendCsvField(std::string& out, const std::string& text, bool is_text) {
  std::string field = text;
  if (is_text && !field.empty() &&
      (field[0] == '=' || field[0] == '+' || field[0] == '-' || field[0] == '@' ||
       field[0] == '\t')) {
    field.insert(0, 1, '\'');
  }
  // Tested after the apostrophe went in, so a field can get both. Quotes inside a quoted field are
  // doubled: a "b", c is written as "a ""b"", c".
  if (field.find_first_of(",\"\r\n") == std::string::npos) {
    out += field;
    return;
  }
  out += '"';
  for (const char c : field) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

void AppendJsonString(std::string& out, const std::string& text) {
  out += '"';
  for (const char c : text) {
    // Where char is signed, bytes of 0x80 and up would be negative and pass the `< 0x20` test; as
    // unsigned they reach the last branch and multi-byte UTF-8 characters stay whole.
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20 || byte == 0x7F) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
      out += escaped;
    } else {
      out += c;
    }
  }
  out += '"';
}

// The columns of the CSV and the keys of the JSON, in order; the numbers are
// NODE and RULE.
struct Field {
  const char* name;
  bool number;
};
// Entry i names and types element i of what Values returns, so a column must be added, moved or
// removed in both places. The `number` flag also decides that JSON writes the value without
// quotes.
constexpr Field kFields[] = {{"recorded", false},  {"node", true},       {"called", false},
                             {"call_date", false}, {"call_time", false}, {"rule", true},
                             {"bulletin", false},  {"heading", false},   {"user", false},
                             {"cid", false},       {"previous", false},  {"data", false},
                             {"voice", false}};

// One string for each entry of kFields, in the same order. Text goes through ScriptText; the two
// integers are already plain digits.
std::vector<std::string> Values(const AlertRecord& a) {
  return {
      ScriptText(a.recorded),  std::to_string(a.node),
      ScriptText(a.called),    ScriptText(a.call_date),
      ScriptText(a.call_time), std::to_string(a.rule),
      ScriptText(a.bulletin),  ScriptText(PlainHeading(a.heading)),
      ScriptText(a.user),      ScriptText(a.cid),
      ScriptText(a.previous),  ScriptText(a.data),
      ScriptText(a.voice),
  };
}

}  // namespace

// Builds source for ParseDisplayFile, not finished output. The @X codes written here are meant to
// act as colours, whereas text from the records goes through AppendNeutralized so that codes
// inside it are not mixed with them.
std::string AlertsDisplayText(const std::vector<AlertRecord>& alerts) {
  std::string out;
  for (const AlertRecord& a : alerts) {
    out += "@X0B";
    // A record without a call time shows when it was recorded, labelled as such.
    if (a.called.empty()) {
      out += "recorded ";
      AppendNeutralized(out, a.recorded);
    } else {
      AppendNeutralized(out, a.called);
    }
    out += "  @X0Anode " + std::to_string(a.node) + "  @X0E";
    AppendNeutralized(out, a.bulletin);
    out += "\r\n";
    if (a.heading.empty()) {
      out += "@X0FCID number in none of the user's numbers";
    } else {
      out += "@X0F";
      AppendNeutralized(out, PlainHeading(a.heading));
    }
    out += "\r\n@X07   User Name : ";
    AppendNeutralized(out, a.user);
    out += "   Last on : ";
    AppendNeutralized(out, a.call_date);
    out += " ";
    AppendNeutralized(out, a.call_time);
    out += "\r\n@X07   CID Number : ";
    AppendNeutralized(out, a.cid);
    out += "   Prev. CID : ";
    AppendNeutralized(out, a.previous);
    out += "\r\n@X07   Data Phone : ";
    AppendNeutralized(out, a.data);
    out += "   Voice Phone : ";
    AppendNeutralized(out, a.voice);
    out += "\r\n\r\n";
  }
  return out;
}

std::string AlertsCsv(const std::vector<AlertRecord>& alerts) {
  std::string out;
  for (const Field& f : kFields) {
    // Comparing addresses finds the first entry, the one that gets no comma before it.
    if (&f != kFields) out += ',';
    out += f.name;
  }
  out += "\r\n";
  for (const AlertRecord& a : alerts) {
    const std::vector<std::string> values = Values(a);
    for (std::size_t i = 0; i < values.size(); ++i) {
      if (i) out += ',';
      AppendCsvField(out, values[i], !kFields[i].number);
    }
    out += "\r\n";
  }
  return out;
}

// Numbers are written bare and everything else as a string. No records give "[]"; otherwise each
// object stands on its own line, so the closing bracket needs a line break before it.
std::string AlertsJson(const std::vector<AlertRecord>& alerts) {
  std::string out = "[";
  for (std::size_t n = 0; n < alerts.size(); ++n) {
    out += n ? ",\n  {" : "\n  {";
    const std::vector<std::string> values = Values(alerts[n]);
    for (std::size_t i = 0; i < values.size(); ++i) {
      if (i) out += ", ";
      AppendJsonString(out, kFields[i].name);
      out += ": ";
      if (kFields[i].number) {
        out += values[i];
      } else {
        AppendJsonString(out, values[i]);
      }
    }
    out += "}";
  }
  out += alerts.empty() ? "]\n" : "\n]\n";
  return out;
}

int RunAlertsCommand(const Host& host, const std::vector<std::string>& args,
                     const std::string& database_setting_path, bool out_is_terminal,
                     std::ostream& out) {
  AlertFilter filter;
  Form form = Form::kText;
  ColorChoice color = ColorChoice::kAuto;
  // Takes both "--node=3" and "--node 3". In the second form `i` is advanced through the
  // reference, so the argument loop skips the value. "--node=" falls through to the second form,
  // as nothing follows the equals sign.
  auto value = [&](std::size_t& i, const std::string& option) {
    const std::string& a = args[i];
    if (a.size() > option.size() && a.rfind(option + "=", 0) == 0) {
      return a.substr(option.size() + 1);
    }
    if (i + 1 == args.size()) throw Usage(option + " needs a value");
    return args[++i];
  };
  // The equals sign is part of the prefix, so "--nodes" does not pass for "--node".
  auto is = [](const std::string& a, const std::string& option) {
    return a == option || a.rfind(option + "=", 0) == 0;
  };
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (is(a, "--since")) {
      filter.since = CheckSince(value(i, "--since"));
    } else if (is(a, "--node")) {
      filter.node = ParseNodeArgument(value(i, "--node"));
    } else if (is(a, "--user")) {
      // The name as the terminal gives it (UTF-8), in the USERS file's CP437.
      filter.user = Utf8TextToCp437(value(i, "--user"));
      // An empty name in the filter means no choice of user, so a blank one is refused instead of
      // listing everybody.
      if (filter.user.find_first_not_of(' ') == std::string::npos) {
        throw Usage("--user needs a name");
      }
    } else if (a == "--csv" || a == "--json") {
      const Form wanted = a == "--csv" ? Form::kCsv : Form::kJson;
      // Repeating the same form is accepted; only a mix of the two is an error.
      if (form != Form::kText && form != wanted) throw Usage("give --csv or --json, not both");
      form = wanted;
    } else if (a.rfind("--color=", 0) == 0) {
      const std::optional<ColorChoice> when = ParseColorChoice(std::string_view(a).substr(8));
      if (!when) {
        throw Usage("--color takes auto, always or never, not \"" + PrintedText(a.substr(8)) +
                    "\"");
      }
      color = *when;
    } else {
      throw Usage("unknown argument \"" + PrintedText(a) + "\"");
    }
  }

  const RunDatabase run_database = ResolveRunDatabase(host, database_setting_path);
  if (!run_database.problem.empty()) {
    throw SetupError{PrintedText(run_database.problem), kSetupExitFiles};
  }
  const DatabaseSetting setting = ParseDatabaseSetting(run_database.setting);
  std::string file;
  // Only a database kept in a file needs its DOS name resolved to a host path; for a server `file`
  // stays empty.
  if (!setting.on_server) {
    DosNames names(*host.file_system, host.Setting("TARNWIK_DRIVES"), host.current_directory);
    file = names.Resolve(kCallerDatabaseName);
  }
  bool present = false;
  std::vector<AlertRecord> alerts;
  try {
    alerts = ReadAlertHistory(*host.file_system, setting, file, filter, present);
  } catch (const RunError& error) {
    // Error 53 is reported as a missing database, with advice on where to run the command; other
    // errors pass on their own text.
    if (error.number() == 53) {
      throw SetupError{"there is no " + PrintedText(ShownHostName(file)) +
                           "; run tarncfg alerts in the directory the nodes run in (or with the "
                           "database setting they have)",
                       kSetupExitFiles};
    }
    throw SetupError{"cannot read the alert history: " + PrintedText(error.what()),
                     kSetupExitFiles};
  }

  // The script forms come before the tests for a missing or empty history, so a script still gets
  // a CSV heading line or an empty JSON array instead of a sentence.
  if (form == Form::kCsv) {
    out << AlertsCsv(alerts);
  } else if (form == Form::kJson) {
    out << AlertsJson(alerts);
  } else if (!present) {
    out << "No alert history yet: the next run of tarncx makes it.\n";
  } else if (alerts.empty()) {
    // The wording tells an empty history from a filter that matched nothing.
    out << "No alerts"
        << (filter.since.empty() && filter.node == 0 && filter.user.empty() ? ".\n"
                                                                            : " of that choice.\n");
  } else {
    const std::vector<DisplayLine> lines = ParseDisplayFile(AlertsDisplayText(alerts));
    const bool colored = WritesColor(color, out_is_terminal);
    out << (colored ? RenderAnsi(lines, TerminalColorsFor(host.Setting("COLORTERM")))
                    : RenderPlain(lines));
  }
  return kSetupExitOk;
}

}  // namespace tarnwik
