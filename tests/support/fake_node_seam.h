// A NodeSeam for in-process tests of the node processing, without the
// program's run: the run's objects of its own on a test host, no group
// handlers unless the test installs some (without, an error the rule assigns
// to a frame leaves the procedure as it came, naming the frame), and the
// run's phases as the test sets them.
#ifndef TARNWIK_TESTS_SUPPORT_FAKE_NODE_SEAM_H_
#define TARNWIK_TESTS_SUPPORT_FAKE_NODE_SEAM_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "callerid/node_seam.h"
#include "platform/host.h"

namespace tarnwik::testing {

// The objects a run owns for the node processing; a base of FakeNodeSeam, so
// that they are made before the NodeSeam that refers to them.
struct FakeRunObjects {
  explicit FakeRunObjects(Host& host);

  FileSystem& file_system;
  Console console;
  WindowToolkit windows;
  DosNames names;
  ErrorContext errors;
  FileTable files;
  std::unique_ptr<IsamStore> caller_table;
  std::string unreachable_server;
  std::string caller_log_name;
  std::string users_file_name;
  std::int16_t file_role = 0;
  std::string bulletin_name;
  RunFigures figures;
};

class FakeNodeSeam final : private FakeRunObjects, public NodeSeam {
 public:
  // `host` outlives the run.
  explicit FakeNodeSeam(Host& host);

  std::shared_ptr<File> Open(std::string_view dos_name, OpenMode mode) override;
  // Every open file and the table store.
  void CloseAllFiles() override;
  bool FileExists(std::string_view name) override;
  void DeleteIfExists(std::string_view name, bool& failed) override;
  CallerTablePlace TablePlace() const override { return place; }
  // `make_store`, or else a SQLite store on the host's files.
  std::unique_ptr<IsamStore> MakeTableStore() override;
  // Each phase is logged in `phases` ("title", "node 3", "locate"); the node's
  // record is read when `node_config_read`, and the PCBoard files are found
  // (with C:\PCB\CALLER1 and C:\PCB\USERS as the names) when `pcb_files_found`.
  void ShowTitle() override { phases.push_back("title"); }
  bool ReadNodeConfig(int node) override;
  bool LocatePcbFiles() override;

  CallerTablePlace place;
  std::function<std::unique_ptr<IsamStore>()> make_store;
  bool node_config_read = true;
  bool pcb_files_found = true;
  std::vector<std::string> phases;
  int closings = 0;  // calls of CloseAllFiles

  // Installs group handlers that hand each error the rule assigns to a frame
  // to `take`: it returns to perform the failed step again, or throws.
  void TakeErrorsWith(std::function<void(RunError&)> take);

 private:
  class Handlers final : public GroupHandlers {
   public:
    explicit Handlers(std::function<void(RunError&)>& take) : take_(take) {}
    void TakeError(RunError& error, int) override { take_(error); }

   private:
    std::function<void(RunError&)>& take_;
  };

  Host& host_;
  std::function<void(RunError&)> take_;
  Handlers handlers_{take_};
};

}  // namespace tarnwik::testing

#endif  // TARNWIK_TESTS_SUPPORT_FAKE_NODE_SEAM_H_
