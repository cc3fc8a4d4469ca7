/*
 * Pairs the names of the fuzz targets with their entry functions in one table, built on first use.
 */
#include "fuzz/fuzz_targets.h"

namespace tarnwik::fuzz {

const std::vector<Target>& Targets() {
  static const std::vector<Target> targets = {
      {"record_readers", RecordReaders},
      {"number_forms", NumberForms},
      {"pcb_dat", PcbDat},
      {"config_files", ConfigFiles},
      {"dos_name_resolver", DosNameResolver},
  };
  return targets;
}

}  // namespace tarnwik::fuzz
