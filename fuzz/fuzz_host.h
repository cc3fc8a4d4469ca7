// A host for the fuzz targets: a temporary directory as drive C: and the
// current directory, the virtual clock, no screen and the host's file calls.
#ifndef TARNWIK_FUZZ_FUZZ_HOST_H_
#define TARNWIK_FUZZ_FUZZ_HOST_H_

#include <memory>
#include <string>

#include "platform/clock.h"
#include "platform/console_backend.h"
#include "platform/host.h"
#include "program/run.h"

namespace tarnwik::fuzz {

class FuzzHost {
 public:
  FuzzHost();
  ~FuzzHost();
  FuzzHost(const FuzzHost&) = delete;
  FuzzHost& operator=(const FuzzHost&) = delete;
  // Writes a file below the directory (parents created).
  void Write(const std::string& relative, const std::string& bytes) const;
  // Removes a file below the directory, if there.
  void Remove(const std::string& relative) const;
  const std::string& dir() const { return dir_; }
  // A fresh run on the host.
  std::unique_ptr<Run> NewRun();
  Host host;

 private:
  std::string dir_;
  VirtualClock clock_;
  HeadlessBackend backend_;
};

}  // namespace tarnwik::fuzz

#endif  // TARNWIK_FUZZ_FUZZ_HOST_H_
