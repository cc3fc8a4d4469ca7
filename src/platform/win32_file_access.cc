// Windows: who may read or write a file, from its DACL. The ACEs are taken
// in order, as the system takes them: an access right an ACE denies to a
// group (or to Everyone) is not granted to that group by a later ACE, and
// one already granted is not taken back. Only the groups that hold every
// account, or every user of the machine or the domain, count: a named
// account or group may use the file, as the board's group may on POSIX.
#include <windows.h>
// After <windows.h>:
#include <aclapi.h>

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "platform/file_access.h"
#include "platform/host_names.h"
#include "platform/win32_file_access.h"
#include "platform/win32_text.h"
#include "platform/windows_names.h"

namespace tarnwik {
namespace {

// Reading or changing the contents, or the right to grant either.
constexpr DWORD kUseRights = FILE_READ_DATA | FILE_WRITE_DATA | FILE_APPEND_DATA | WRITE_DAC |
                             WRITE_OWNER | GENERIC_READ | GENERIC_WRITE | GENERIC_ALL;

struct BroadGroup {
  WELL_KNOWN_SID_TYPE type;
  const char* name;
};

constexpr BroadGroup kBroadGroups[] = {
    {WinWorldSid, "Everyone"},
    {WinAnonymousSid, "ANONYMOUS LOGON"},
    {WinAuthenticatedUserSid, "Authenticated Users"},
    {WinInteractiveSid, "INTERACTIVE"},
    {WinNetworkSid, "NETWORK"},
    {WinLocalSid, "LOCAL"},
    {WinBuiltinUsersSid, "Users"},
    {WinBuiltinGuestsSid, "Guests"},
};

// A domain's Domain Users or Domain Guests (S-1-5-21-...-513 or -514).
const char* DomainGroupName(PSID sid) {
  const SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
  const PSID_IDENTIFIER_AUTHORITY authority = GetSidIdentifierAuthority(sid);
  if (std::memcmp(authority, &nt, sizeof nt) != 0) return nullptr;
  const UCHAR count = *GetSidSubAuthorityCount(sid);
  if (count < 2 || *GetSidSubAuthority(sid, 0) != SECURITY_NT_NON_UNIQUE) return nullptr;
  const DWORD rid = *GetSidSubAuthority(sid, count - 1U);
  if (rid == DOMAIN_GROUP_RID_USERS) return "Domain Users";
  if (rid == DOMAIN_GROUP_RID_GUESTS) return "Domain Guests";
  return nullptr;
}

const char* BroadGroupName(PSID sid) {
  for (const BroadGroup& group : kBroadGroups) {
    if (IsWellKnownSid(sid, group.type)) return group.name;
  }
  return DomainGroupName(sid);
}

constexpr char kRemedy[] =
    "leave them out of its security settings: icacls NAME /inheritance:r /grant:r "
    "\"%USERNAME%:F\"";

std::string Remedy(const std::string& name) {
  std::string remedy = kRemedy;
  remedy.replace(remedy.find("NAME"), 4, "\"" + ShownHostName(name) + "\"");
  return remedy;
}

}  // namespace

std::string GroupsAllowedByDacl(const ACL* dacl) {
  if (dacl == nullptr) return "Everyone (it has no access list)";
  struct Seen {
    const char* name;
    DWORD granted = 0;
    DWORD denied = 0;
  };
  std::vector<Seen> groups;
  DWORD denied_to_everyone = 0;
  auto group = [&](const char* name) -> Seen& {
    for (Seen& seen : groups) {
      if (seen.name == name) return seen;
    }
    groups.push_back({.name = name});
    return groups.back();
  };
  for (DWORD i = 0; i < dacl->AceCount; ++i) {
    void* entry = nullptr;
    if (!GetAce(const_cast<ACL*>(dacl), i, &entry)) continue;
    const auto* header = static_cast<const ACE_HEADER*>(entry);
    if ((header->AceFlags & INHERIT_ONLY_ACE) != 0) continue;  // for the files made below
    const bool allowed = header->AceType == ACCESS_ALLOWED_ACE_TYPE ||
                         header->AceType == ACCESS_ALLOWED_CALLBACK_ACE_TYPE;
    const bool denied = header->AceType == ACCESS_DENIED_ACE_TYPE;
    if (!allowed && !denied) continue;
    // The allowed and denied ACEs share one layout: header, mask, SID.
    auto* ace = static_cast<ACCESS_ALLOWED_ACE*>(entry);
    const PSID sid = reinterpret_cast<PSID>(&ace->SidStart);
    const char* name = BroadGroupName(sid);
    if (name == nullptr) continue;
    Seen& seen = group(name);
    if (denied) {
      seen.denied |= ace->Mask & ~seen.granted;
      if (IsWellKnownSid(sid, WinWorldSid)) denied_to_everyone |= ace->Mask;
    } else {
      seen.granted |= ace->Mask & kUseRights & ~seen.denied & ~denied_to_everyone;
    }
  }
  std::string who;
  for (const Seen& seen : groups) {
    if (seen.granted == 0) continue;
    if (!who.empty()) who += " and ";
    who += seen.name;
  }
  return who;
}

OthersAccess OthersMayUse(const std::string& host_name, const FileStatus&) {
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  const DWORD got = GetNamedSecurityInfoW(WideText(WindowsSystemName(host_name)).c_str(),
                                          SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                                          nullptr, &dacl, nullptr, &descriptor);
  OthersAccess access;
  if (got != ERROR_SUCCESS) {
    access.who = "perhaps every account (its security settings cannot be read, error " +
                 std::to_string(got) + ")";
  } else {
    access.who = GroupsAllowedByDacl(dacl);
    LocalFree(descriptor);
  }
  if (!access.who.empty()) access.remedy = Remedy(host_name);
  return access;
}

}  // namespace tarnwik
