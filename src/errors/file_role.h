// The FileRole values: which file the run announced last, for the handlers'
// messages. The program's own files and PCBoard.dat keep their numbers; the
// caller log, the USERS file, CallerID.MDB and the bulletins have roles of
// their own, so that a failure on one of them is reported under its name and
// not under PCBoard.dat's.
#ifndef TARNWIK_ERRORS_FILE_ROLE_H_
#define TARNWIK_ERRORS_FILE_ROLE_H_

#include <cstdint>

#include "errors/handler_groups.h"

namespace tarnwik {

enum class FileRole : std::int16_t {
  kNone = 0,
  kTextFile = 1,        // HomeDir + "Tarnwik.dat"
  kPcboardDat = 3,      // the trimmed PcbDirectory + "\PCBoard.dat"
  kNodeConfig = 4,      // HomeDir + "Tarnwik.cfg"
  kOptions = 5,         // HomeDir + "Tarnwik.opt"
  kCallerLog = 6,       // CallerLogName
  kUsersFile = 7,       // UsersFileName
  kCallerDatabase = 8,  // CallerID.MDB in the current directory
  kBulletin = 9,        // the bulletin named by RunState::bulletin_name
};

// A step (Step) on the file of `role`: the role is announced at the start of
// every attempt, so that a retry after another file's failure still names
// this one. `run` is anything that has ErrorsOf(run) and AnnounceFile(run,
// role), which announces `role` as the file about to be used until the next
// (the program's run and the node processing's view of it define both).
template <class R, class F>
decltype(auto) FileStep(R& run, FileRole role, F&& body) {
  return Step(run, [&]() -> decltype(auto) {
    AnnounceFile(run, role);
    return body();
  });
}

}  // namespace tarnwik

#endif  // TARNWIK_ERRORS_FILE_ROLE_H_
