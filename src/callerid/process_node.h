// The caller-ID processing of one node, from the title screen to the
// bulletins. Counts as one procedure of the processing group: a retry repeats
// only the failed file or database operation.
#ifndef TARNWIK_CALLERID_PROCESS_NODE_H_
#define TARNWIK_CALLERID_PROCESS_NODE_H_

#include <cstdint>

#include "errors/handler_groups.h"

namespace tarnwik {

// The node processing's frame (errors/handler_groups.h): the phases inside it
// have none of their own.
namespace procs {
inline constexpr Proc kProcessNode{
    .name = "ProcessNode", .group = Group::kProcessing, .switches_group_on = true};
}  // namespace procs

class NodeSeam;

// Returns only when the processing stopped early because a file is missing (an
// alert was shown and all files closed); otherwise the bulletin phase ends the
// run with exit code 0.
void ProcessNode(NodeSeam& run, std::int16_t node);

}  // namespace tarnwik

#endif  // TARNWIK_CALLERID_PROCESS_NODE_H_
