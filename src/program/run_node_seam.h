// The run as the node processing sees it (callerid/node_seam.h).
#ifndef TARNWIK_PROGRAM_RUN_NODE_SEAM_H_
#define TARNWIK_PROGRAM_RUN_NODE_SEAM_H_

#include <optional>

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

  // The caller table's setting: TARNWIK_DATABASE when it is set and not
  // empty, else the board's Tarnwik.database in the home directory (read
  // once, when the table's place is first asked for, after the home
  // directory is found), else none: CallerID.MDB. A setting file that is
  // there but refused is a setting that names no server (valid false, its
  // `problem` saying why), so the run ends as for a malformed
  // TARNWIK_DATABASE and never falls back to CallerID.MDB.
  const DatabaseSetting& TableSetting() const;
  // The setting as far as the run has chosen it: the board's file counts only
  // once it has been read (before that, TARNWIK_DATABASE alone).
  DatabaseSetting ChosenSetting() const;

 private:
  Run& run_;
  mutable std::optional<DatabaseSetting> setting_;
};

}  // namespace tarnwik

#endif  // TARNWIK_PROGRAM_RUN_NODE_SEAM_H_
