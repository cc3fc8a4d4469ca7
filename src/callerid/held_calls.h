// The calls of one scan held back in memory, one row per caller name, so that
// each name is written once however often it called. The scan reads no row
// of the table before it first writes held names, and holds the table's write
// lock from that write to its commit, so no other node changes a row between
// the scan's reads and its commit, and the rows the scan leaves depend only on
// each name's last call and on the order in which the names first called (a
// new name's row is inserted at its first call). Writing the held rows in that
// order, each as a single call's write, leaves the table as a write per call
// made under the lock would have.
//
// Names are told apart in the store's text order (letter case and trailing
// blanks do not count), as the seek through CID1 tells them apart. A held row
// keeps only what a call's write stores: PHONE1, PHONE2 and CIDERRORCODE,
// which the write takes from the stored row, are not held and come back
// blank. The link's three texts (MODEMCONNECT, PROTOCOL, COMPRESSION), which
// few calls tell apart, are held once each and named by a number. Each held
// name costs 75 bytes and 8 bytes of its hash table.
#ifndef TARNWIK_CALLERID_HELD_CALLS_H_
#define TARNWIK_CALLERID_HELD_CALLS_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "callerid/caller_id_row.h"
#include "callerid/rows_by_name.h"

namespace tarnwik {

// How many names a scan holds before it writes them: about 2.5 MB. Every
// write of the held names writes each of them once, so a name that calls
// again after a write costs a second row write: fewer, larger writes cost
// less, and more names held cost memory beside the scan's user index, at
// the run's peak on a large board.
constexpr std::size_t kHeldCallNames = 32768;

class HeldCalls {
 public:
  // `limit` (at least 1): the number of names after which full() answers true.
  explicit HeldCalls(std::size_t limit = kHeldCallNames);

  // Holds the row as its name's latest call: a name held already keeps its
  // place in the order and takes this row.
  void Hold(const CallerIdRow& row);

  std::size_t size() const { return rows_.size(); }
  // Also true once as many link texts are held as names may be, so that
  // names calling over ever new links do not grow the memory either.
  bool full() const { return rows_.size() >= limit_ || links_.size() >= limit_; }
  // Held row `i` (from 0), in the order the names were first held; PHONE1,
  // PHONE2 and CIDERRORCODE blank.
  CallerIdRow Row(std::size_t i) const;
  // Forgets every name; the memory is kept for the next ones.
  void Clear();
  // Forgets every name and gives the memory back.
  void Release();

 private:
  std::size_t limit_;
  RowsByName rows_;                 // compact rows
  std::vector<std::string> links_;  // the link texts, by number
  std::unordered_map<std::string, std::uint32_t> link_numbers_;
  // Hold's buffers: the call's link texts, its compact row.
  std::string links_key_;
  std::string record_;
};

}  // namespace tarnwik

#endif  // TARNWIK_CALLERID_HELD_CALLS_H_
