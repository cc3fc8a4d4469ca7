// DOS names on the host: drives, the current drive, case-insensitive matching.
#include "platform/dos_names.h"

#include <gtest/gtest.h>

#include "errors/error.h"
#include "support/test_host.h"

namespace tarnwik {
namespace {

using testing::TempDir;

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
  std::string DriveMap() const { return "C=" + Path("c") + ";D=" + Path("d") + "/"; }

  TempDir dir_;
};

TEST_F(DosNamesTest, ResolvesOnTheMappedDrives) {
  DosNames names(HostFileSystem(), DriveMap(), Path("c/Work"));
  struct Case {
    const char* dos;
    std::string host;
  };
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
  EXPECT_EQ(names.DriveDirectory('d'), Path("d"));
  EXPECT_EQ(names.DriveDirectory('E'), "");
}

TEST_F(DosNamesTest, HostAbsoluteNamesAreMatchedToo) {
  DosNames names(HostFileSystem(), DriveMap(), Path("c/Work"));
  EXPECT_EQ(names.Resolve(Path("HOST/Abs")), Path("host/abs"));
  EXPECT_EQ(names.Resolve(Path("host/abs")), Path("host/abs"));
}

TEST_F(DosNamesTest, OutsideEveryDriveTheRootIsTheHostRoot) {
  DosNames names(HostFileSystem(), DriveMap(), Path("host"));
  EXPECT_EQ(names.CurrentDrive(), 0);
  EXPECT_EQ(names.Resolve("\\TARNWIK-NO-SUCH.ERR"), "/TARNWIK-NO-SUCH.ERR");
  EXPECT_EQ(names.Resolve("ABS"), Path("host/abs"));
  EXPECT_EQ(names.Resolve("C:PCB"), Path("c/pcb"));  // C: is not current: its root
}

TEST_F(DosNamesTest, TheMostSpecificDriveIsTheCurrentOne) {
  DosNames names(HostFileSystem(), DriveMap() + ";E=" + Path("c/Work"), Path("c/Work"));
  EXPECT_EQ(names.CurrentDrive(), 'E');
  EXPECT_EQ(names.Resolve("\\data.TXT"), Path("c/Work/DATA.txt"));
}

TEST_F(DosNamesTest, MalformedMapItemsAreIgnored) {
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
  int ListDirectory(const std::string&, std::vector<std::string>&) override { return -EACCES; }
};

TEST_F(DosNamesTest, AnUnlistableDirectoryKeepsTheSpelling) {
  UnlistableFileSystem fs;
  DosNames names(fs, DriveMap(), Path("c/Work"));
  EXPECT_EQ(names.Resolve("\\PCB\\Node1"), Path("c/PCB/Node1"));
  EXPECT_EQ(names.Resolve("\\pcb\\NODE1"), Path("c/pcb/NODE1"));
}

}  // namespace
}  // namespace tarnwik
