// The Windows build's own checks of what differs there (Debian has no
// GoogleTest for mingw-w64, so this is a plain program; scripts/cross-check.sh
// windows runs it under wine): host names with drive letters and backslashes,
// opens refused at once for what is not a regular file, the system's error
// codes as the program's numbers in the system's words,
// a file renamed over while another process holds it open, appends while
// another process appends, and the console backend's cell buffer.
//   win32_checks DIR       runs every check in the scratch directory DIR
// Its own child processes are started with "hold FILE MS" (opens FILE and
// keeps it open for MS milliseconds) and "append FILE TAG N" (appends N
// records of TAG).
#include <windows.h>
// After <windows.h>:
#include <aclapi.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "errors/error.h"
#include "platform/cp437.h"
#include "platform/dos_names.h"
#include "platform/file.h"
#include "platform/file_access.h"
#include "platform/file_system.h"
#include "platform/framebuffer.h"
#include "platform/host_errors.h"
#include "platform/host_names.h"
#include "platform/whole_file.h"
#include "platform/win32_file_access.h"
#include "screen/terminal_backend.h"

namespace {

using namespace tarnwik;

int failures = 0;
int passed = 0;

void Check(bool ok, const std::string& what) {
  if (ok) {
    ++passed;
  } else {
    ++failures;
    std::printf("FAILED: %s\n", what.c_str());
  }
}

std::string ReadAll(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void WriteAll(const std::string& name, const std::string& text) {
  std::ofstream(name, std::ios::binary | std::ios::trunc) << text;
}

bool SameName(std::string a, std::string b) {
  for (std::string* s : {&a, &b}) {
    for (char& c : *s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return a == b;
}

std::string ReadThrough(FileSystem& fs, const std::string& name) {
  FileHandle file;
  if (fs.Open(name, OpenFlags::kRead, 0, file)) return {};
  char buffer[256];
  std::size_t got = 0;
  const FileError error = fs.ReadAt(file, buffer, sizeof buffer, 0, got);
  fs.Close(file);
  return error ? std::string() : std::string(buffer, got);
}

std::string SelfName() {
  std::vector<char> name(MAX_PATH + 1);
  GetModuleFileNameA(nullptr, name.data(), static_cast<DWORD>(name.size()));
  return name.data();
}

// Starts this program with `args`; the process handle, or nullptr.
HANDLE Start(const std::string& args) {
  std::string command = "\"" + SelfName() + "\" " + args;
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &process)) {
    return nullptr;
  }
  CloseHandle(process.hThread);
  return process.hProcess;
}

DWORD WaitFor(HANDLE process) {
  WaitForSingleObject(process, 60000);
  DWORD code = 1;
  GetExitCodeProcess(process, &code);
  CloseHandle(process);
  return code;
}

// Host names: which are absolute, and DosNames over a drive map of Windows
// folders (backslashes, a drive letter, mixed separators, letter case).
void HostNames(const std::string& dir) {
  struct Case {
    const char* name;
    bool absolute;
  };
  for (const Case& c :
       {Case{"C:\\BBS", true}, Case{"c:/bbs", true}, Case{"\\\\server\\share", true},
        Case{"\\BBS", true}, Case{"/srv/bbs", true}, Case{"C:BBS", false}, Case{"BBS\\C", false},
        Case{"", false}}) {
    Check(IsAbsoluteHostName(c.name) == c.absolute,
          std::string("IsAbsoluteHostName(\"") + c.name + "\")");
  }

  Check(ShownHostName("/C:/BBS/PCB") == "C:\\BBS\\PCB", "/C:/BBS/PCB shows as C:\\BBS\\PCB");
  Check(ShownHostName("/C:") == "C:\\", "/C: shows as C:\\");
  Check(ShownHostName("Z:\\BBS/TARNWIK") == "Z:\\BBS\\TARNWIK", "a joined name shows with \\");
  Check(ShownHostName("//server/share/x") == "\\\\server\\share\\x", "a share shows with \\");
  Check(ShownFileName("/C:/BBS\\PCB") == "C:\\BBS\\PCB", "ShownFileName takes the host's form");
  Check(ShownFileName("C:\\PCB\\GEN") == "C:\\PCB\\GEN", "a DOS name shows as it is");

  FileSystem& fs = HostFileSystem();
  const std::string board = dir + "\\Board";
  CreateDirectoryA(board.c_str(), nullptr);
  CreateDirectoryA((board + "\\PCB").c_str(), nullptr);
  CreateDirectoryA((board + "\\PCB\\Gen").c_str(), nullptr);
  WriteAll(board + "\\PCB\\Gen\\Users.Dat", "users");

  const std::string drive_map = "C=" + board + ";D=" + dir;
  Check(DriveMapProblem(fs, drive_map, dir).empty(), "a drive map of Windows folders is good");
  Check(!DriveMapProblem(fs, "C=" + dir + "\\Missing", dir).empty(),
        "a drive map naming a missing folder is refused");
  DosNames names(fs, drive_map, board + "\\PCB\\Gen");
  Check(names.CurrentDrive() == 'C', "the current folder lies on drive C:");
  const std::string users = names.Resolve("C:\\PCB\\GEN\\USERS.DAT");
  Check(ReadThrough(fs, users) == "users", "C:\\PCB\\GEN\\USERS.DAT resolves to " + users);
  // The file system ignores letter case: a name keeps the spelling given.
  Check(SameName(names.Resolve("users.dat"), users),
        "a relative name resolves from the current folder");
  Check(SameName(names.Resolve("\\pcb/gen\\users.dat"), users),
        "a rooted name with / and \\ resolves");
  Check(SameName(names.Resolve("D:Board\\PCB\\..\\PCB\\GEN\\Users.dat"), users),
        "D: with .. resolves");
  Check(SameName(names.DosNameOf(users), "C:\\PCB\\GEN\\USERS.DAT"), "DosNameOf " + users);
  FileStatus status;
  Check(fs.Stat(users, status).ok() && status.exists && status.size == 5,
        "the file system takes the resolved name");
  std::string real;
  Check(fs.RealPath(board + "/PCB/./Gen", real).ok() && real.find(":\\") == 1 &&
            real.find('/') == std::string::npos,
        "RealPath gives a Windows name: " + real);
}

// Shares (UNC names) as host names: absolute, joined with "\", and their
// root ("\\server\share") never climbed out of; a drive mapped to a share;
// a Windows folder in the PATH, which is no DOS name even when its drive
// letter is mapped. Nothing here needs the share to exist: a name that does
// not keeps the spelling given.
void SharesAndFolders(const std::string& dir) {
  FileSystem& fs = HostFileSystem();
  Check(IsAbsoluteHostName("\\\\nas\\bbs\\C") && IsAbsoluteHostName("//nas/bbs"),
        "a share is absolute");
  DosNames share(fs, "C=\\\\nas\\bbs\\C", "\\\\nas\\bbs\\C\\PCB\\GEN");
  Check(share.CurrentDrive() == 'C', "the current folder lies on the drive mapped to a share");
  struct Case {
    const char* dos_name;
    const char* host_name;
  };
  for (const Case& c : {
           Case{"USERS", "//nas/bbs/C/PCB/GEN/USERS"},
           Case{"C:\\PCB\\MAIN\\CALLER1", "//nas/bbs/C/PCB/MAIN/CALLER1"},
           Case{"C:\\..\\..\\..\\USERS", "//nas/bbs/C/USERS"},  // the drive's root
           Case{"//nas/bbs/../../x", "//nas/bbs/x"},            // the share's root
           Case{"/C:/BBS/../../x", "/C:/x"},                    // a drive root
       }) {
    const std::string resolved = share.Resolve(c.dos_name);
    Check(resolved == c.host_name, std::string(c.dos_name) + " resolves to " + resolved);
  }
  Check(share.DosNameOf("//nas/bbs/C/PCB/MAIN/USERS") == "C:\\PCB\\MAIN\\USERS",
        "a name on the share has its DOS name");
  Check(ShownFileName(share.Resolve("USERS")) == "\\\\nas\\bbs\\C\\PCB\\GEN\\USERS",
        "a name on the share shows with \\");
  DosNames unmapped(fs, "", "\\\\nas\\bbs\\X");
  Check(unmapped.Resolve("..\\..\\..\\y") == "//nas/bbs/y" &&
            unmapped.Resolve("\\y") == "//nas/bbs/y",
        "outside every drive the share's root is the root");
  Check(DriveMapProblem(fs, "C=\\\\nas\\bbs\\C", dir).find("\\\\nas\\bbs\\C does not exist") !=
            std::string::npos,
        "a drive map naming a missing share says its name: " +
            DriveMapProblem(fs, "C=\\\\nas\\bbs\\C", dir));

  // The current folder as typed ("cd /d c:\bbs\..."), in another letter
  // case than the drive map's folder, lies on that drive.
  std::string lower = dir + "\\Board\\PCB\\Gen", upper = "C=" + dir + "\\Board";
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  DosNames typed(fs, upper, lower);
  Check(typed.CurrentDrive() == 'C' &&
            SameName(typed.DosNameOf(typed.Resolve("USERS.DAT")), "C:\\PCB\\GEN\\USERS.DAT"),
        "a current folder in another letter case lies on its drive: " +
            typed.DosNameOf(typed.Resolve("USERS.DAT")));

  // C: is the board's drive; the Windows folder C:\... of the PATH is not on it.
  const std::string folder = dir + "\\Programs";
  CreateDirectoryA(folder.c_str(), nullptr);
  WriteAll(folder + "\\tarncx.exe", "program");
  DosNames board(fs, "C=" + dir + "\\Board", dir);
  Check(PlainHostName(folder).rfind("/", 0) == 0 &&
            ReadThrough(fs, board.Resolve(PlainHostName(folder) + "/tarncx.exe")) == "program",
        "a Windows folder in the resolver's form is the folder: " + PlainHostName(folder));
}

// Who besides the owner may use a file, from its DACL: the groups every
// account or user is in count, an ACE that only passes on to new files does
// not, and a right denied first is not granted by a later ACE. The walk is
// checked on access lists made in memory, the file's own through a DACL set
// on a file (wine keeps a file's DACL as its mode, so only what a mode can
// hold is checked there).
struct AclEntry {
  WELL_KNOWN_SID_TYPE group;
  DWORD mask;
  bool deny = false;
  BYTE flags = 0;
};

// `entries` after the ACEs of SYSTEM and Administrators, which every private
// file lets in, in `buffer`.
PACL MakeAcl(std::vector<BYTE>& buffer, const std::vector<AclEntry>& entries) {
  std::vector<AclEntry> all = {{WinLocalSystemSid, FILE_ALL_ACCESS},
                               {WinBuiltinAdministratorsSid, FILE_ALL_ACCESS}};
  all.insert(all.end(), entries.begin(), entries.end());
  buffer.assign(4096, 0);
  auto* acl = reinterpret_cast<PACL>(buffer.data());
  InitializeAcl(acl, static_cast<DWORD>(buffer.size()), ACL_REVISION);
  for (const AclEntry& e : all) {
    BYTE sid[SECURITY_MAX_SID_SIZE];
    DWORD size = sizeof sid;
    CreateWellKnownSid(e.group, nullptr, sid, &size);
    if (e.deny) {
      AddAccessDeniedAceEx(acl, ACL_REVISION, e.flags, e.mask, sid);
    } else {
      AddAccessAllowedAceEx(acl, ACL_REVISION, e.flags, e.mask, sid);
    }
  }
  return acl;
}

void OthersFromTheDacl(const std::string& dir) {
  struct Case {
    std::vector<AclEntry> entries;
    const char* who;
  };
  for (const Case& c : {
           Case{{}, ""},
           Case{{{WinWorldSid, FILE_GENERIC_READ}}, "Everyone"},
           Case{{{WinBuiltinUsersSid, FILE_GENERIC_READ},
                 {WinAuthenticatedUserSid, FILE_GENERIC_WRITE}},
                "Users and Authenticated Users"},
           Case{{{WinBuiltinGuestsSid, GENERIC_ALL}}, "Guests"},
           Case{{{WinBuiltinUsersSid, WRITE_DAC}}, "Users"},  // it may let itself in
           // Reading the attributes alone is no use of the contents.
           Case{{{WinWorldSid, FILE_READ_ATTRIBUTES | SYNCHRONIZE}}, ""},
           Case{{{WinWorldSid, FILE_GENERIC_READ, false, INHERIT_ONLY_ACE | OBJECT_INHERIT_ACE}},
                ""},
           Case{{{WinWorldSid, FILE_GENERIC_READ, true}, {WinBuiltinUsersSid, FILE_GENERIC_READ}},
                ""},
           Case{{{WinBuiltinUsersSid, FILE_READ_DATA, true},
                 {WinBuiltinUsersSid, FILE_GENERIC_READ}},
                ""},
           // Denied after it was granted: the grant holds.
           Case{{{WinBuiltinUsersSid, FILE_READ_DATA}, {WinWorldSid, FILE_READ_DATA, true}},
                "Users"},
       }) {
    std::vector<BYTE> buffer;
    const std::string who = GroupsAllowedByDacl(MakeAcl(buffer, c.entries));
    Check(who == c.who, std::string("the DACL lets in \"") + c.who + "\": " + who);
  }
  Check(GroupsAllowedByDacl(nullptr).find("Everyone") == 0, "no DACL lets in Everyone");

  const std::string file = dir + "\\Tarnwik.database";
  WriteAll(file, "host=db dbname=bbs\n");
  std::vector<BYTE> buffer;
  std::wstring wide(file.begin(), file.end());
  const DWORD set = SetNamedSecurityInfoW(
      wide.data(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
      nullptr, nullptr, MakeAcl(buffer, {{WinWorldSid, FILE_GENERIC_READ}}), nullptr);
  FileStatus status;
  HostFileSystem().Stat(file, status);
  const OthersAccess others = OthersMayUse(file, status);
  Check(set == ERROR_SUCCESS && others.who.find("Everyone") != std::string::npos,
        "a file Everyone may read is open to others: " + others.who);
  Check(others.remedy.find("icacls \"" + file + "\" /inheritance:r") != std::string::npos,
        "the remedy names the file: " + others.remedy);
}

// A bulletin rewritten (WholeFile: the temporary file renamed over the
// target while still open) while another process holds the old one open, as
// PCBoard does while it shows it to a caller.
// How File::Open refuses what is not a regular file, at once (an open that
// waited would hold a node): its RunError's number and detail, or "opened".
std::string OpenOutcome(const std::string& name, Links links = Links::kRefused) {
  try {
    File::Open(HostFileSystem(), name, OpenMode::kInput, links);
    return "opened";
  } catch (const RunError& e) {
    return std::to_string(e.number()) + " " + e.detail();
  }
}

bool Holds(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

void OpensRefused(const std::string& dir) {
  const std::string folder = dir + "\\refused";
  CreateDirectoryA(folder.c_str(), nullptr);
  WriteAll(folder + "\\plain.txt", "plain");
  Check(OpenOutcome(folder + "\\plain.txt") == "opened", "a regular file opens");
  // A failed call says the system's own words for its Win32 error, not the
  // C library's for an errno.
  const std::string missing = OpenOutcome(folder + "\\missing.txt");
  Check(Holds(missing, "53 open ") && !Holds(missing, "No such file or directory") &&
            missing.back() != ':' && missing.back() != '.',
        "a missing file is said in the system's words: " + missing);
  const std::string directory = OpenOutcome(folder);
  Check(Holds(directory, "directory"), "a folder is refused as a directory: " + directory);
  // A reserved device name stands in every folder.
  const std::string device = OpenOutcome(folder + "\\NUL");
  Check(Holds(device, "75 ") && Holds(device, "a character device, not a regular file"),
        "NUL is refused as a character device: " + device);
  // A pipe with an instance waiting: the open connects at once, and is refused.
  const std::string pipe = "\\\\.\\pipe\\tarnwik-checks-" + std::to_string(GetCurrentProcessId());
  HANDLE server =
      CreateNamedPipeA(pipe.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE, 1, 512, 512, 0, nullptr);
  if (server != INVALID_HANDLE_VALUE) {
    const std::string outcome = OpenOutcome(pipe);
    Check(Holds(outcome, "75 ") && Holds(outcome, "a FIFO, not a regular file"),
          "a named pipe is refused as a FIFO: " + outcome);
    CloseHandle(server);
  } else {
    Check(false, "a named pipe can be made");
  }
  // A symbolic link (a reparse point): refused unless links are followed.
  // Making one needs a right or developer mode on Windows, and wine 8 makes
  // none (its call says it did): the case is then said and skipped.
  const std::string link = folder + "\\link.txt";
  const bool made = CreateSymbolicLinkA(link.c_str(), (folder + "\\plain.txt").c_str(),
                                        SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE) != 0;
  const DWORD attributes = GetFileAttributesA(link.c_str());
  if (made && attributes != INVALID_FILE_ATTRIBUTES &&
      (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    const std::string refused = OpenOutcome(link);
    Check(Holds(refused, "75 ") && Holds(refused, "a symbolic link, not followed"),
          "a symbolic link is refused: " + refused);
    Check(OpenOutcome(link, Links::kFollowed) == "opened", "a link is followed when asked");
  } else {
    std::printf("skipped: no symbolic link could be made here\n");
  }
}

void RenameWhileHeld(const std::string& dir) {
  FileSystem& fs = HostFileSystem();
  // The name as DosNames hands it to the program ("/Z:/tmp/x/NoMatch.blt").
  std::string target = "/" + dir + "\\NoMatch.blt";
  for (char& c : target) c = c == '\\' ? '/' : c;
  const std::string windows_target = dir + "\\NoMatch.blt";
  WriteAll(windows_target, "old bulletin");
  HANDLE holder = Start("hold \"" + target + "\" 3000");
  Check(holder != nullptr, "the holding process starts");
  Sleep(500);  // the holder has opened the file
  bool committed = false;
  try {
    FileTable files(fs);
    WholeFile bulletin(fs, target, files);
    bulletin.Write("new bulletin");
    bulletin.Commit();
    committed = bulletin.committed();
  } catch (const RunError& e) {
    std::printf("  Commit: error %d %s\n", e.number(), e.detail().c_str());
  }
  Check(committed, "WholeFile::Commit replaces a file another process holds open");
  Check(ReadAll(windows_target) == "new bulletin", "the target holds the new text");
  Check(holder == nullptr || WaitFor(holder) == 0, "the holder read the old text whole");
  std::vector<std::string> left;
  fs.ListDirectory(dir, left);
  bool temporary_left = false;
  for (const std::string& name : left)
    temporary_left |= WholeFile::IsTemporaryOf(name, "NoMatch.blt");
  Check(!temporary_left, "no temporary file is left");
}

// Two processes append records to one file at once: every record arrives
// whole, none lost or split.
void AppendsTogether(const std::string& dir) {
  const std::string log = dir + "\\CALLER1";
  WriteAll(log, "");
  constexpr int kRecords = 400;
  HANDLE a = Start("append \"" + log + "\" A " + std::to_string(kRecords));
  HANDLE b = Start("append \"" + log + "\" B " + std::to_string(kRecords));
  Check(a != nullptr && b != nullptr, "the appending processes start");
  Check(a == nullptr || WaitFor(a) == 0, "process A appended");
  Check(b == nullptr || WaitFor(b) == 0, "process B appended");
  const std::string text = ReadAll(log);
  const std::string record_a(63, 'A'), record_b(63, 'B');
  int count_a = 0, count_b = 0;
  bool whole = text.size() == 2 * kRecords * 64;
  for (std::size_t at = 0; whole && at < text.size(); at += 64) {
    const std::string record = text.substr(at, 64);
    if (record == record_a + "\n") {
      ++count_a;
    } else if (record == record_b + "\n") {
      ++count_b;
    } else {
      whole = false;
    }
  }
  Check(whole && count_a == kRecords && count_b == kRecords,
        "every appended record is whole (" + std::to_string(text.size()) + " bytes)");
}

// The console backend writes the framebuffer into the console's cell buffer:
// each cell's CP437 character as its glyph, its attribute byte as it is. A
// title row and an error box, read back with ReadConsoleOutputW.
void ConsoleCells() {
  // The process's console, else a new one.
  auto open_console = [](const char* name) {
    return CreateFileA(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                       nullptr, OPEN_EXISTING, 0, nullptr);
  };
  HANDLE out = open_console("CONOUT$");
  DWORD console_mode = 0;
  if (out == INVALID_HANDLE_VALUE || !GetConsoleMode(out, &console_mode)) {
    if (out != INVALID_HANDLE_VALUE) CloseHandle(out);
    FreeConsole();
    AllocConsole();
    out = open_console("CONOUT$");
  }
  if (out == INVALID_HANDLE_VALUE || !GetConsoleMode(out, &console_mode)) {
    std::printf("SKIPPED: console cells (no console here: run it on a terminal)\n");
    return;
  }
  HANDLE in = open_console("CONIN$");
  HANDLE saved_out = GetStdHandle(STD_OUTPUT_HANDLE), saved_in = GetStdHandle(STD_INPUT_HANDLE);
  SetStdHandle(STD_OUTPUT_HANDLE, out);
  SetStdHandle(STD_INPUT_HANDLE, in);
  COORD size{80, 50};
  SetConsoleScreenBufferSize(out, size);
  auto backend = MakeTerminalBackend();
  Check(backend != nullptr && backend->IsTerminal(), "a console gives the console backend");
  if (backend) {
    Framebuffer fb;
    fb.Fill(Cell{' ', MakeAttr(7, 1)});
    fb.Put(1, 1, std::string(80, ' '), MakeAttr(0, 7));
    fb.Put(1, 27, "Tarnwicket Caller ID Utility", MakeAttr(0, 7));
    const std::uint8_t box = MakeAttr(15, 4);
    fb.Put(10, 20, "\xC9" + std::string(38, '\xCD') + "\xBB", box);
    fb.Put(11, 20, "\xBA" + std::string("              Error!                ") + "\xBA", box);
    fb.Put(12, 20, "\xC8" + std::string(38, '\xCD') + "\xBC", box);
    backend->Show(fb);
    CONSOLE_SCREEN_BUFFER_INFO info{};
    GetConsoleScreenBufferInfo(out, &info);
    // The picture is the 25 rows that end at the cursor's row or below it:
    // find the title row.
    std::vector<CHAR_INFO> cells(80 * 50);
    SMALL_RECT area{0, 0, 79, 49};
    ReadConsoleOutputW(out, cells.data(), COORD{80, 50}, COORD{0, 0}, &area);
    int top = -1;
    for (int r = 0; r < 50 && top < 0; ++r) {
      if (cells[static_cast<std::size_t>(r * 80 + 26)].Char.UnicodeChar == L'T' &&
          cells[static_cast<std::size_t>(r * 80 + 27)].Char.UnicodeChar == L'a') {
        top = r;
      }
    }
    Check(top >= 0, "the title is in the console's cells");
    bool same = top >= 0 && top + 25 <= 50;
    for (int r = 1; same && r <= kScreenRows; ++r) {
      for (int c = 1; same && c <= kScreenCols; ++c) {
        const CHAR_INFO& cell = cells[static_cast<std::size_t>((top + r - 1) * 80 + (c - 1))];
        same = cell.Char.UnicodeChar == static_cast<WCHAR>(Cp437Glyph(fb.at(r, c).ch)) &&
               (cell.Attributes & 0xFF) == fb.at(r, c).attr;
        if (!same) std::printf("  cell %d,%d differs\n", r, c);
      }
    }
    Check(same, "every cell shows its glyph and attribute (title row, error box)");
    // Keys: a character, an arrow (scan code 0x48) and F1 (0x3B) are key
    // presses; Shift alone and a key's release are none.
    auto key = [](WORD virtual_key, WORD scan, WCHAR ch, BOOL down) {
      INPUT_RECORD r{};
      r.EventType = KEY_EVENT;
      r.Event.KeyEvent.bKeyDown = down;
      r.Event.KeyEvent.wRepeatCount = 1;
      r.Event.KeyEvent.wVirtualKeyCode = virtual_key;
      r.Event.KeyEvent.wVirtualScanCode = scan;
      r.Event.KeyEvent.uChar.UnicodeChar = ch;
      return r;
    };
    FlushConsoleInputBuffer(in);
    INPUT_RECORD typed[] = {key(VK_SHIFT, 0x2A, 0, TRUE), key('A', 0x1E, L'a', TRUE),
                            key('A', 0x1E, L'a', FALSE), key(VK_UP, 0x48, 0, TRUE),
                            key(VK_F1, 0x3B, 0, TRUE)};
    DWORD written = 0;
    WriteConsoleInputW(in, typed, 5, &written);
    std::vector<int> keys;
    for (std::optional<int> k = backend->PollKey(); k; k = backend->PollKey()) keys.push_back(*k);
    std::string got = "written " + std::to_string(written) + ", keys";
    for (int k : keys) got += " " + std::to_string(k);
    // (wine's console may add a record of its own after them.)
    if (keys.size() > 3) keys.resize(3);
    Check(written == 5 && keys == std::vector<int>{'a', 0x148, 0x13B},
          "a character, an arrow and a function key are keys; Shift alone is none: " + got);
    backend->Finish(fb);
  }
  SetStdHandle(STD_OUTPUT_HANDLE, saved_out);
  SetStdHandle(STD_INPUT_HANDLE, saved_in);
}

// The system's error codes as the seam's failures and the program's numbers
// (HostFileError, then the table), each told in the system's words or, where
// it has none (wine lacks some), words for its kind; and a failure the
// program finds itself (a directory where a file goes) in words that say so.
void ErrorCodes() {
  struct Case {
    DWORD code;
    FileErrc kind;
    int number;
  };
  for (const Case& c :
       {Case{ERROR_FILE_NOT_FOUND, FileErrc::kNotFound, 53},
        Case{ERROR_PATH_NOT_FOUND, FileErrc::kNotFound, 53},
        Case{ERROR_ACCESS_DENIED, FileErrc::kAccessDenied, 75},
        Case{ERROR_WRITE_PROTECT, FileErrc::kReadOnly, 75},
        Case{ERROR_SHARING_VIOLATION, FileErrc::kBusy, 70},
        Case{ERROR_LOCK_VIOLATION, FileErrc::kBusy, 70},
        Case{ERROR_FILE_EXISTS, FileErrc::kExists, 57},
        Case{ERROR_DISK_FULL, FileErrc::kNoSpace, 61},
        Case{ERROR_HANDLE_DISK_FULL, FileErrc::kNoSpace, 61},
        Case{1295, FileErrc::kQuota, 61},  // ERROR_DISK_QUOTA_EXCEEDED
        Case{ERROR_FILE_TOO_LARGE, FileErrc::kTooLarge, 61},
        Case{ERROR_TOO_MANY_OPEN_FILES, FileErrc::kTooManyOpenFiles, 67},
        Case{ERROR_FILENAME_EXCED_RANGE, FileErrc::kNameTooLong, 64},
        Case{ERROR_NOT_READY, FileErrc::kNoDevice, 68},
        Case{ERROR_NOT_ENOUGH_MEMORY, FileErrc::kNoMemory, 7}, Case{ERROR_CRC, FileErrc::kIo, 57},
        Case{ERROR_INVALID_PARAMETER, FileErrc::kOther, 57}}) {
    const FileError error = HostFileError(static_cast<int>(c.code));
    const std::string words = HostErrorText(error);
    Check(error.code() == c.kind && error.host_number() == static_cast<int>(c.code) &&
              ErrorNumberFor(error.code()) == c.number && !words.empty() && words.back() != '.' &&
              words.back() != '\n',
          "system error " + std::to_string(c.code) + " is " + std::to_string(c.number) + ": " +
              words);
  }
  const std::string directory = HostErrorText(FileError(FileErrc::kIsDirectory));
  Check(Holds(directory, "directory"), "a directory where a file goes says so: " + directory);
}

int Hold(const std::string& name, int milliseconds) {
  FileSystem& fs = HostFileSystem();
  FileHandle file;
  if (fs.Open(name, OpenFlags::kRead, 0, file)) return 2;
  Sleep(static_cast<DWORD>(milliseconds));
  char buffer[64] = {};
  std::size_t got = 0;
  fs.ReadAt(file, buffer, sizeof buffer, 0, got);
  fs.Close(file);
  // The handle still reads the file it opened.
  return got == 12 && std::memcmp(buffer, "old bulletin", 12) == 0 ? 0 : 3;
}

int AppendRecords(const std::string& name, char tag, int count) {
  FileSystem& fs = HostFileSystem();
  // As the caller log is opened for its marker pair (File's kAppend).
  FileHandle file;
  if (fs.Open(name, OpenFlags::kReadWrite | OpenFlags::kAppend | OpenFlags::kNoFollow, 0666,
              file)) {
    return 2;
  }
  const std::string record = std::string(63, tag) + "\n";
  for (int i = 0; i < count; ++i) {
    std::int64_t end = 0;
    std::size_t done = 0;
    if (fs.AppendAtEnd(file, record.data(), record.size(), done, end) || done != 64) return 3;
  }
  fs.Close(file);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "hold") return Hold(argv[2], std::atoi(argv[3]));
  if (argc == 5 && std::string(argv[1]) == "append") {
    return AppendRecords(argv[2], argv[3][0], std::atoi(argv[4]));
  }
  if (argc != 2) {
    std::fprintf(stderr, "usage: win32_checks DIR\n");
    return 2;
  }
  const std::string dir = argv[1];
  HostNames(dir);
  SharesAndFolders(dir);
  OthersFromTheDacl(dir);
  OpensRefused(dir);
  RenameWhileHeld(dir);
  AppendsTogether(dir);
  ConsoleCells();
  ErrorCodes();
  std::printf("%d passed, %d failed\n", passed, failures);
  return failures == 0 ? 0 : 1;
}
