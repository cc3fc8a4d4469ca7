// The run as the node processing sees it (callerid/node_seam.h).
#ifndef TARNWIK_PROGRAM_RUN_NODE_SEAM_H_
#define TARNWIK_PROGRAM_RUN_NODE_SEAM_H_

#include "callerid/node_seam.h"
#include "store/database_setting.h"

namespace tarnwik {

struct Run;

class RunNodeSeam final : public NodeSeam {
 public:
  // `run` outlives this view.
  explicit RunNodeSeam(Run& run);

  std::shared_ptr<File> Open(std::string_view dos_name, OpenMode mode) override;
  void CloseAllFiles() override;
  CallerTablePlace TablePlace() const override;
  std::unique_ptr<IsamStore> MakeTableStore() override;
  bool FileExists(std::string_view name) override;
  void DeleteIfExists(std::string_view name, bool& failed) override;
  void ShowTitle() override;
  bool ReadNodeConfig(int node) override;
  bool LocatePcbFiles() override;

 private:
  DatabaseSetting TableSetting() const;

  Run& run_;
};

}  // namespace tarnwik

#endif  // TARNWIK_PROGRAM_RUN_NODE_SEAM_H_
