/*
 * Tables of names check three conversions for Windows: finding the root of a name, turning a slash
 * name into the system's backslash form, and turning a name in backslash form into a plain slash
 * name. A drive root is written "/C:" throughout, so a result of the third conversion has the form
 * the second one takes. A failing case prints its input name.
 */
#include "platform/windows_names.h"

#include <gtest/gtest.h>

#include <string>

namespace tarnwik {
namespace {

TEST(WindowsNames, TheRootOfEachFormOfName) {
  struct Case {
    const char* name;
    const char* root;
    // Counted in the name as given, not in root: "C:\BBS" gives 3 for "C:\" with its separator,
    // "/C:/BBS" gives 3 for "/C:" alone.
    std::size_t length;
  };
  for (const Case& c : {
           Case{"C:\\BBS", "/C:", 3},
           Case{"c:/bbs", "/c:", 3},
           Case{"C:\\", "/C:", 3},
           Case{"/C:/BBS", "/C:", 3},  // DosNames' own form
           Case{"/C:", "/C:", 3},
           Case{"\\\\nas\\bbs\\C", "//nas/bbs", 9},
           Case{"//nas/bbs/C", "//nas/bbs", 9},
           Case{"\\\\nas/bbs", "//nas/bbs", 9},
           Case{"\\\\nas", "//nas", 5},  // a server without a share
           Case{"\\BBS", "/", 1},        // the current drive's root
           Case{"/srv/bbs", "/", 1},
           Case{"/Cx/BBS", "/", 1},
           Case{"C:BBS", "", 0},  // relative to C:'s current directory
           Case{"C:", "", 0},
           Case{"BBS\\C", "", 0},
           Case{"", "", 0},
       }) {
    const HostNameRoot root = WindowsRootOf(c.name);
    EXPECT_EQ(root.root, c.root) << c.name;
    EXPECT_EQ(root.length, c.length) << c.name;
  }
}

TEST(WindowsNames, TheSystemNameOfEachForm) {
  struct Case {
    const char* name;
    const char* system;
  };
  // A bare drive root gains a backslash, since "C:" alone would mean the drive's current
  // directory.
  for (const Case& c : {
           Case{"/C:/BBS/PCB", "C:\\BBS\\PCB"},
           Case{"/C:", "C:\\"},
           Case{"/c:/", "c:\\"},
           Case{"//nas/bbs/C", "\\\\nas\\bbs\\C"},
           Case{"/BBS", "\\BBS"},  // the current drive's root
           Case{"BBS/C", "BBS\\C"},
           Case{"/Cx/BBS", "\\Cx\\BBS"},
       }) {
    EXPECT_EQ(WindowsSystemName(c.name), c.system) << c.name;
  }
}

// Doubled separators become one and a trailing one goes, but the leading pair of a share stays.
TEST(WindowsNames, APlainNameHasItsRootAndSlashes) {
  struct Case {
    const char* name;
    const char* plain;
  };
  for (const Case& c : {
           Case{"C:\\Program Files\\Tarnwicket", "/C:/Program Files/Tarnwicket"},
           Case{"C:\\BBS\\\\PCB\\", "/C:/BBS/PCB"},
           Case{"C:\\", "/C:"},
           Case{"\\\\nas\\bbs\\C", "//nas/bbs/C"},
           Case{"\\\\nas\\bbs\\", "//nas/bbs"},
           Case{"\\BBS\\..\\X", "/BBS/../X"},  // the resolver takes the ".."
           Case{"/C:/BBS", "/C:/BBS"},
           Case{"BBS\\C", "BBS/C"},
       }) {
    EXPECT_EQ(WindowsPlainName(c.name), c.plain) << c.name;
  }
}

}  // namespace
}  // namespace tarnwik
