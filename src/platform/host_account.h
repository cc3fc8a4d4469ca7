// The account a run works as, as `tarncfg check` names it (and RunAccount,
// host.h, as a run's messages name it). POSIX (host_account.cc): the
// effective user and group; Windows (win32_host_account.cc): the user's name.
#ifndef TARNWIK_PLATFORM_HOST_ACCOUNT_H_
#define TARNWIK_PLATFORM_HOST_ACCOUNT_H_

#include <string>

namespace tarnwik {

// "name, group staff" (POSIX) or the user's name, for a person.
std::string HostAccountText();

}  // namespace tarnwik

#endif  // TARNWIK_PLATFORM_HOST_ACCOUNT_H_
