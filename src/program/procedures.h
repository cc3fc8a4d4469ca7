// The program's procedures with a frame (errors/handler_groups.h): the group
// each belongs to, whether it switches its group's handler on first thing on
// entry, whether it has a local handler. A procedure added here needs nothing
// below.
#ifndef TARNWIK_PROGRAM_PROCEDURES_H_
#define TARNWIK_PROGRAM_PROCEDURES_H_

#include "errors/handler_groups.h"

namespace tarnwik::procs {

// The start-up group.
inline constexpr Proc kProgramStart{
    .name = "ProgramStart", .group = Group::kStartUp, .switches_group_on = true};
inline constexpr Proc kRunMain{
    .name = "RunMain", .group = Group::kStartUp, .switches_group_on = true};
inline constexpr Proc kShowTitle{
    .name = "ShowTitle", .group = Group::kStartUp, .switches_group_on = true};
inline constexpr Proc kShowUsage{
    .name = "ShowUsage", .group = Group::kStartUp, .switches_group_on = true};
inline constexpr Proc kReadOptions{.name = "ReadOptions", .group = Group::kStartUp};
inline constexpr Proc kOpenTextFile{.name = "OpenTextFile", .group = Group::kStartUp};
inline constexpr Proc kShowAlert{.name = "ShowAlert", .group = Group::kStartUp};
inline constexpr Proc kMessageText{.name = "MessageText", .group = Group::kStartUp};

// The processing group (with the node processing, callerid/process_node.h).
inline constexpr Proc kCheckConfigFiles{
    .name = "CheckConfigFiles", .group = Group::kProcessing, .switches_group_on = true};
inline constexpr Proc kShowOptionsVersionMessage{
    .name = "ShowOptionsVersionMessage", .group = Group::kProcessing, .switches_group_on = true};
inline constexpr Proc kFindHomeDir{.name = "FindHomeDir", .group = Group::kProcessing};
inline constexpr Proc kWaitForKey{.name = "WaitForKey", .group = Group::kProcessing};

// The utility group (with the text helpers, formats/text.h): the procedures
// with a local handler.
inline constexpr Proc kFileExists{
    .name = "FileExists", .group = Group::kUtility, .local_handler = true};
inline constexpr Proc kDeleteIfExists{
    .name = "DeleteIfExists", .group = Group::kUtility, .local_handler = true};
inline constexpr Proc kShowDateLine{
    .name = "ShowDateLine", .group = Group::kUtility, .local_handler = true};

}  // namespace tarnwik::procs

#endif  // TARNWIK_PROGRAM_PROCEDURES_H_
