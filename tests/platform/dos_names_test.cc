// DOS names on the host: drives, the current drive, case-insensitive matching.
#include "platform/dos_names.h"

#include <gtest/gtest.h>

#include "errors/error.h"
#include "support/test_host.h"

namespace tarnwik {
namespace {

using testing::TempDir;

// Two pairs of names in c/Work differ only in case, so the tree needs a host directory that tells
// cases apart. Without that, the second Write of a pair would land on the first and the matching
// cases would prove nothing.
class DosNamesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.Write("c/pcb/Node1/PCBoard.dat", "");
    dir_.Write("c/Work/Data.TXT", "");
    dir_.Write("c/Work/DATA.txt", "");
    dir_.Write("c/Work/b.TXT", "");
    dir_.Write("c/Work/B.txt", "");
    dir_.Write("d/USERS", "");
    dir_.Write("host/abs", "");
  }
  std::string Path(const std::string& relative) const { return dir_.path() + "/" + relative; }
  // D's directory ends in a slash here while the expected paths have none, so the map's trailing
  // slash must be dropped and never doubled, as in d//USERS.
  std::string DriveMap() const { return "C=" + Path("c") + ";D=" + Path("d") + "/"; }

  TempDir dir_;
};

TEST_F(DosNamesTest, ResolvesOnTheMappedDrives) {
  DosNames names(HostFileSystem(), DriveMap(), Path("c/Work"));
  struct Case {
    const char* dos;
    std::string host;
  };
  // An exact match wins; failing that, the first match in byte order. For data.txt both Data.TXT
  // and DATA.txt match, and DATA.txt is taken because 'A' (0x41) sorts before 'a' (0x61). Once a
  // component is missing, the rest keeps its spelling: below the missing "new", PCBOARD.DAT stays
  // in capitals although Node1 itself holds PCBoard.dat.
  const Case cases[] = {
      {"C:\\PCB\\NODE1\\PCBOARD.DAT", Path("c/pcb/Node1/PCBoard.dat")},
      {"c:/pcb/node1/", Path("c/pcb/Node1")},
      {"C:\\", Path("c")},
      {"D:users", Path("d/USERS")},  // another drive: from its root
      {"C:data.txt", Path("c/Work/DATA.txt")},
      {"\\PCB\\NODE1", Path("c/pcb/Node1")},  // the current drive's root
      {"Data.TXT", Path("c/Work/Data.TXT")},  // exact beats case-insensitive
      {"b.TXT", Path("c/Work/b.TXT")},
      {"data.txt", Path("c/Work/DATA.txt")},  // else the first in byte order
      {"B.TXT", Path("c/Work/B.txt")},
      {"..\\Pcb\\.\\node1", Path("c/pcb/Node1")},
      {"C:\\..\\..\\pcb", Path("c/pcb")},  // never above the drive's root
      {"Blocked.BLT", Path("c/Work/Blocked.BLT")},
      {"\\PCB\\NEWDIR\\TARNWIK.ERR", Path("c/pcb/NEWDIR/TARNWIK.ERR")},
      {"\\Pcb\\node1\\new\\PCBOARD.DAT", Path("c/pcb/Node1/new/PCBOARD.DAT")},
      {"D:\\Missing\\users", Path("d/Missing/users")},
  };
  for (const auto& c : cases) EXPECT_EQ(names.Resolve(c.dos), c.host) << c.dos;
  EXPECT_EQ(names.CurrentDrive(), 'C');
  // The drive letter is accepted in either case, and an unmapped drive gives an empty string
  // instead of an error.
  EXPECT_EQ(names.DriveDirectory('d'), Path("d"));
  EXPECT_EQ(names.DriveDirectory('E'), "");
}

TEST_F(DosNamesTest, HostAbsoluteNamesAreMatchedToo) {
  DosNames names(HostFileSystem(), DriveMap(), Path("c/Work"));
  // C is the current drive, yet this name starts with a slash and is taken from the host's root,
  // not from c. Its components are still matched without regard to case.
  EXPECT_EQ(names.Resolve(Path("HOST/Abs")), Path("host/abs"));
  EXPECT_EQ(names.Resolve(Path("host/abs")), Path("host/abs"));
}

TEST_F(DosNamesTest, OutsideEveryDriveTheRootIsTheHostRoot) {
  DosNames names(HostFileSystem(), DriveMap(), Path("host"));
  // The directory host lies under neither c nor d, so no drive is current, and a leading backslash
  // then means "/". A plain name such as ABS still starts at the current directory.
  EXPECT_EQ(names.CurrentDrive(), 0);
  EXPECT_EQ(names.Resolve("\\TARNWIK-NO-SUCH.ERR"), "/TARNWIK-NO-SUCH.ERR");
  EXPECT_EQ(names.Resolve("ABS"), Path("host/abs"));
  EXPECT_EQ(names.Resolve("C:PCB"), Path("c/pcb"));  // C: is not current: its root
}

TEST_F(DosNamesTest, TheMostSpecificDriveIsTheCurrentOne) {
  // c/Work lies under both C: and E:, and E: wins because its directory is the deeper one. The
  // leading backslash in the next name therefore means c/Work, not c.
  DosNames names(HostFileSystem(), DriveMap() + ";E=" + Path("c/Work"), Path("c/Work"));
  EXPECT_EQ(names.CurrentDrive(), 'E');
  EXPECT_EQ(names.Resolve("\\data.TXT"), Path("c/Work/DATA.txt"));
}

TEST_F(DosNamesTest, MalformedMapItemsAreIgnored) {
  // Of these items just D and E survive: c has an empty directory, X has no "=", and 1 is not a
  // letter. A colon after the letter, blanks around the item and a small letter are all accepted.
  DosNames names(HostFileSystem(), " c = ;X;1=/tmp;;D:=" + Path("d") + " ; e=" + Path("c"),
                 Path("host"));
  EXPECT_EQ(names.DriveDirectory('C'), "");
  EXPECT_EQ(names.DriveDirectory('1'), "");
  EXPECT_EQ(names.DriveDirectory('D'), Path("d"));
  EXPECT_EQ(names.DriveDirectory('E'), Path("c"));
}

TEST_F(DosNamesTest, BadNamesRaise) {
  DosNames names(HostFileSystem(), DriveMap(), Path("c/Work"));
  struct Case {
    std::string dos;
    int error;
  };
  const Case cases[] = {
      {"E:\\PCB\\PCBOARD.DAT", 68}, {"z:", 68}, {"", 64}, {std::string("A\0B", 3), 64}};
  for (const auto& c : cases) {
    try {
      names.Resolve(c.dos);
      ADD_FAILURE() << c.dos << " resolved";
    } catch (const RunError& e) {
      EXPECT_EQ(e.number(), c.error) << c.dos;
    }
  }
}

// A listing that fails leaves the rest of the name as given.
class UnlistableFileSystem : public FileSystem {
 public:
  // Only the listing is overridden; the other calls remain those of FileSystem.
  FileError ListDirectory(const std::string&, std::vector<std::string>&) override {
    return FileError(FileErrc::kAccessDenied);
  }
};

TEST_F(DosNamesTest, AnUnlistableDirectoryKeepsTheSpelling) {
  UnlistableFileSystem fs;
  DosNames names(fs, DriveMap(), Path("c/Work"));
  // The tree really holds c/pcb, so a working listing would have turned PCB into pcb here. Getting
  // PCB back shows that the failure is absorbed, not raised.
  EXPECT_EQ(names.Resolve("\\PCB\\Node1"), Path("c/PCB/Node1"));
  EXPECT_EQ(names.Resolve("\\pcb\\NODE1"), Path("c/pcb/NODE1"));
}

}  // namespace
}  // namespace tarnwik

namespace tarnwik {
namespace {

TEST_F(DosNamesTest, ADriveMapIsCheckedItemByItem) {
  struct Case {
    std::string map;
    std::string problem;  // a part of the problem said; "" when the map is good
  };
  const std::string c = Path("c");
  // Blanks around an item and empty items pass, but blanks next to the "=" do not. The case with a
  // good C and a missing D shows that the check goes on past a good item and names the one at
  // fault.
  const Case cases[] = {
      {"", ""},
      {"C=" + c, ""},
      {" C=" + c + " ;; D:=" + Path("d") + "/;", ""},
      {"C=c", ""},  // relative to the current directory
      {"C=", "\"C=\" is not a drive letter, \"=\" and a host directory"},
      {"CC=/x", "\"CC=/x\" is not"},
      {"C:/x", "\"C:/x\" is not"},
      {"C = " + c, "\"C = " + c + "\" is not"},
      {"C= " + c, "is not"},
      {"1=" + c, "is not"},
      {"C=" + c + ";D=" + Path("none"),
       "\"D=" + Path("none") + "\": the directory " + Path("none") + " does not exist"},
      {"C=" + Path("host/abs"), Path("host/abs") + " is not a directory"},
  };
  for (const auto& k : cases) {
    // The last argument is the directory a relative item starts from, which is why "C=c" is good:
    // it leads to the fixture's own c.
    std::string problem = DriveMapProblem(HostFileSystem(), k.map, dir_.path());
    if (k.problem.empty()) {
      EXPECT_EQ(problem, "") << k.map;
    } else {
      // rfind with position 0 can match only at the very start, so this checks the prefix.
      EXPECT_EQ(problem.rfind("TARNWIK_DRIVES: ", 0), 0u) << k.map << ": " << problem;
      EXPECT_NE(problem.find(k.problem), std::string::npos) << k.map << ": " << problem;
    }
  }
}

TEST_F(DosNamesTest, AHostNameOnAMappedDriveHasADosName) {
  // D: lies inside C:'s tree; the more specific drive names the file.
  DosNames names(HostFileSystem(), "C=" + dir_.path() + ";D=" + Path("d"), Path("c"));
  // The components keep the host's spelling; only the separators change. By C: alone the next file
  // would be C:\d\USERS, but D: is deeper and gives D:\USERS.
  EXPECT_EQ(names.DosNameOf(Path("c/Work/b.TXT")), "C:\\c\\Work\\b.TXT");
  EXPECT_EQ(names.DosNameOf(Path("d/USERS")), "D:\\USERS");
  EXPECT_EQ(names.DosNameOf(Path("d")), "D:\\");
  EXPECT_EQ(names.DosNameOf("/elsewhere/x"), "");
  // A drive mapped to "/" already ends in the separator, so stripping the drive's directory must
  // neither lose nor double the backslash after "R:".
  DosNames root(HostFileSystem(), "R=/", "/");
  EXPECT_EQ(root.DosNameOf("/srv/bbs"), "R:\\srv\\bbs");
}

TEST(ShownFileName, AHostPathReadsWithSlashesADosNameAsItIs) {
  // The leading slash marks a host path, and only then are backslashes turned into slashes. The
  // other two names begin with a drive or a backslash and stay unchanged.
  EXPECT_EQ(ShownFileName("/srv/Bbs/NODE1\\PCBoard.dat"), "/srv/Bbs/NODE1/PCBoard.dat");
  EXPECT_EQ(ShownFileName("C:\\PCB\\NODE1\\PCBoard.dat"), "C:\\PCB\\NODE1\\PCBoard.dat");
  EXPECT_EQ(ShownFileName("\\PCBoard.dat"), "\\PCBoard.dat");
}

}  // namespace
}  // namespace tarnwik
