// The Win32 body of FileSystem (the Windows build; the POSIX body is
// file_system.cc). Handles are the system's file handles; a failure is the
// seam's error for GetLastError() (HostFileError, the one translation), told
// in the system's own words (FormatMessage). Every file is opened to share
// reading, writing and deletion, so another process may read a file while
// it is written and a file may be renamed or deleted while it is open, as on
// POSIX. Names are UTF-8 on the seam and UTF-16 to the system.
#include <windows.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "platform/host_errors.h"
#include "platform/win32_text.h"
#include "platform/windows_names.h"

namespace tarnwik {
namespace {

// The wide Win32 name of a name on the seam (windows_names.h).
std::wstring Wide(const std::string& name) { return WideText(WindowsSystemName(name)); }

// The seam's error for this thread's last Win32 error.
FileError Failed() { return HostFileError(static_cast<int>(GetLastError())); }

HANDLE HandleOf(FileHandle file) { return reinterpret_cast<HANDLE>(file.value()); }

FileHandle HandleFor(HANDLE handle) { return FileHandle(reinterpret_cast<std::intptr_t>(handle)); }

std::int64_t UnixNanoseconds(const FILETIME& time) {
  const std::int64_t ticks =
      (static_cast<std::int64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
  return (ticks - 116444736000000000LL) * 100;  // 100 ns ticks since 1601
}

FileStatus StatusOf(DWORD attributes, std::int64_t size, const FILETIME& written) {
  FileStatus status;
  status.exists = true;
  status.is_directory = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  status.is_symlink = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  if (status.is_symlink) {
    status.kind = FileKind::kSymlink;
  } else {
    status.kind = status.is_directory ? FileKind::kDirectory : FileKind::kRegular;
  }
  status.permissions = (attributes & FILE_ATTRIBUTE_READONLY) != 0 ? 0444 : 0666;
  if (status.is_directory) status.permissions |= 0111;
  status.size = status.is_directory ? 0 : size;
  status.mtime_ns = UnixNanoseconds(written);
  return status;
}

FileError StatName(const std::string& path, FileStatus& status, bool describe_link) {
  status = FileStatus{};
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExW(Wide(path).c_str(), GetFileExInfoStandard, &data)) return Failed();
  const std::int64_t size =
      (static_cast<std::int64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  status = StatusOf(data.dwFileAttributes, size, data.ftLastWriteTime);
  if (!describe_link && status.is_symlink) {
    status.is_symlink = false;
    status.kind = status.is_directory ? FileKind::kDirectory : FileKind::kRegular;
  }
  return {};
}

bool TransferAll(BOOL ok, DWORD done, std::size_t asked) { return ok && done <= asked; }

// ERROR_DISK_QUOTA_EXCEEDED, which mingw-w64's headers do not name.
constexpr DWORD kDiskQuotaExceeded = 1295;
// ERROR_DIRECTORY_NOT_SUPPORTED, the same.
constexpr DWORD kDirectoryNotSupported = 336;

// Words for a kind of failure where the system has none for its number
// (wine lacks some of Windows' messages).
std::string KindWords(const FileError& error) {
  switch (error.code()) {
    case FileErrc::kNotFound:
      return "File not found";
    case FileErrc::kNotDirectory:
      return "Not a directory";
    case FileErrc::kAccessDenied:
      return "Access denied";
    case FileErrc::kReadOnly:
      return "Read-only";
    case FileErrc::kIsDirectory:
      return "Is a directory";
    case FileErrc::kExists:
      return "File exists";
    case FileErrc::kNoSpace:
      return "Disk full";
    case FileErrc::kQuota:
      return "Disk quota exceeded";
    case FileErrc::kTooLarge:
      return "File too large";
    case FileErrc::kTooManyOpenFiles:
      return "Too many open files";
    case FileErrc::kBusy:
      return "File in use by another process";
    case FileErrc::kWouldBlock:
      return "Would have to wait";
    case FileErrc::kInterrupted:
      return "Interrupted";
    case FileErrc::kLinkRefused:
      return "A link, not followed";
    case FileErrc::kNameTooLong:
      return "Name too long";
    case FileErrc::kNoDevice:
      return "Device not ready";
    case FileErrc::kNotSupported:
      return "Not supported";
    case FileErrc::kNoMemory:
      return "Not enough memory";
    case FileErrc::kIo:
      return "I/O error";
    case FileErrc::kNone:
    case FileErrc::kOther:
      break;
  }
  return "system error " + std::to_string(static_cast<DWORD>(error.host_number()));
}

}  // namespace

FileError HostFileError(int host_number) {
  const auto code = static_cast<DWORD>(host_number);
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_INVALID_DRIVE:
    case ERROR_DIRECTORY:
      return {FileErrc::kNotFound, host_number};
    case ERROR_ACCESS_DENIED:
    case ERROR_CANNOT_MAKE:
    case ERROR_PRIVILEGE_NOT_HELD:
      return {FileErrc::kAccessDenied, host_number};
    case ERROR_WRITE_PROTECT:
      return {FileErrc::kReadOnly, host_number};
    case kDirectoryNotSupported:
      return {FileErrc::kIsDirectory, host_number};
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return {FileErrc::kExists, host_number};
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return {FileErrc::kNoSpace, host_number};
    case kDiskQuotaExceeded:
      return {FileErrc::kQuota, host_number};
    case ERROR_FILE_TOO_LARGE:
      return {FileErrc::kTooLarge, host_number};
    case ERROR_TOO_MANY_OPEN_FILES:
      return {FileErrc::kTooManyOpenFiles, host_number};
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_BUSY:
      return {FileErrc::kBusy, host_number};
    case ERROR_OPERATION_ABORTED:
      return {FileErrc::kInterrupted, host_number};
    case ERROR_CANT_RESOLVE_FILENAME:
      return {FileErrc::kLinkRefused, host_number};
    case ERROR_FILENAME_EXCED_RANGE:
      return {FileErrc::kNameTooLong, host_number};
    case ERROR_NOT_READY:
    case ERROR_DEV_NOT_EXIST:
      return {FileErrc::kNoDevice, host_number};
    case ERROR_NOT_SUPPORTED:
      return {FileErrc::kNotSupported, host_number};
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return {FileErrc::kNoMemory, host_number};
    case ERROR_IO_DEVICE:
    case ERROR_CRC:
    case ERROR_READ_FAULT:
    case ERROR_WRITE_FAULT:
    case ERROR_GEN_FAILURE:
      return {FileErrc::kIo, host_number};
    default:
      return {FileErrc::kOther, host_number};
  }
}

FileError::FileError(FileErrc code) : code_(code) {
  DWORD number = ERROR_GEN_FAILURE;
  switch (code) {
    case FileErrc::kNone:
      number = ERROR_SUCCESS;
      break;
    case FileErrc::kNotFound:
      number = ERROR_FILE_NOT_FOUND;
      break;
    case FileErrc::kNotDirectory:
      number = ERROR_PATH_NOT_FOUND;
      break;
    case FileErrc::kAccessDenied:
      number = ERROR_ACCESS_DENIED;
      break;
    case FileErrc::kIsDirectory:
      number = kDirectoryNotSupported;
      break;
    case FileErrc::kReadOnly:
      number = ERROR_WRITE_PROTECT;
      break;
    case FileErrc::kExists:
      number = ERROR_FILE_EXISTS;
      break;
    case FileErrc::kNoSpace:
      number = ERROR_DISK_FULL;
      break;
    case FileErrc::kQuota:
      number = kDiskQuotaExceeded;
      break;
    case FileErrc::kTooLarge:
      number = ERROR_FILE_TOO_LARGE;
      break;
    case FileErrc::kTooManyOpenFiles:
      number = ERROR_TOO_MANY_OPEN_FILES;
      break;
    case FileErrc::kBusy:
      number = ERROR_SHARING_VIOLATION;
      break;
    case FileErrc::kWouldBlock:
      number = ERROR_BUSY;
      break;
    case FileErrc::kInterrupted:
      number = ERROR_OPERATION_ABORTED;
      break;
    case FileErrc::kLinkRefused:
      number = ERROR_CANT_RESOLVE_FILENAME;
      break;
    case FileErrc::kNameTooLong:
      number = ERROR_FILENAME_EXCED_RANGE;
      break;
    case FileErrc::kNoDevice:
      number = ERROR_NOT_READY;
      break;
    case FileErrc::kNotSupported:
      number = ERROR_NOT_SUPPORTED;
      break;
    case FileErrc::kNoMemory:
      number = ERROR_NOT_ENOUGH_MEMORY;
      break;
    case FileErrc::kIo:
      number = ERROR_IO_DEVICE;
      break;
    case FileErrc::kOther:
      number = ERROR_GEN_FAILURE;
      break;
  }
  host_number_ = static_cast<int>(number);
}

std::string HostErrorText(const FileError& error) {
  const auto number = static_cast<DWORD>(error.host_number());
  wchar_t* text = nullptr;
  const DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, number, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string out;
  if (n > 0 && text != nullptr) out = Utf8Text(text, n);
  if (text != nullptr) LocalFree(text);
  // One line, without the sentence's full stop.
  while (!out.empty() &&
         (out.back() == '\n' || out.back() == '\r' || out.back() == ' ' || out.back() == '.')) {
    out.pop_back();
  }
  return out.empty() ? KindWords(error) : out;
}

FileError FileSystem::Open(const std::string& path, OpenFlags flags, FilePermissions permissions,
                           FileHandle& handle) {
  DWORD access = 0;
  if (Has(flags, OpenFlags::kRead)) access |= GENERIC_READ;
  if (Has(flags, OpenFlags::kWrite)) {
    // An append-only handle writes at the end, atomically, whatever another
    // process appends at the same time.
    access |=
        Has(flags, OpenFlags::kAppend) ? FILE_APPEND_DATA | FILE_WRITE_ATTRIBUTES : GENERIC_WRITE;
  }
  DWORD disposition = OPEN_EXISTING;
  if (Has(flags, OpenFlags::kCreate)) {
    if (Has(flags, OpenFlags::kExclusive)) {
      disposition = CREATE_NEW;
    } else {
      disposition = Has(flags, OpenFlags::kTruncate) ? CREATE_ALWAYS : OPEN_ALWAYS;
    }
  } else if (Has(flags, OpenFlags::kTruncate)) {
    disposition = TRUNCATE_EXISTING;
  }
  const bool no_follow = Has(flags, OpenFlags::kNoFollow);
  DWORD attributes = FILE_FLAG_BACKUP_SEMANTICS;  // a directory opens too
  attributes |= (permissions & 0222) == 0 && Has(flags, OpenFlags::kCreate)
                    ? FILE_ATTRIBUTE_READONLY
                    : FILE_ATTRIBUTE_NORMAL;
  if (no_follow) attributes |= FILE_FLAG_OPEN_REPARSE_POINT;
  // kNonBlocking asks nothing here: no open of this body waits (a pipe or a
  // device opens at once). Handles are never inherited (no security
  // attributes), and there is no controlling terminal to take.
  HANDLE opened = CreateFileW(Wide(path).c_str(), access,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              disposition, attributes, nullptr);
  if (opened == INVALID_HANDLE_VALUE) return Failed();
  if (no_follow) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileInformationByHandle(opened, &info) &&
        (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
      CloseHandle(opened);
      return FileError(FileErrc::kLinkRefused);
    }
  }
  handle = HandleFor(opened);
  return {};
}

FileError FileSystem::ReadAt(FileHandle file, void* buffer, std::size_t n, std::int64_t offset,
                             std::size_t& done) {
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  DWORD got = 0;
  if (!ReadFile(HandleOf(file), buffer, static_cast<DWORD>(n), &got, &at)) {
    if (GetLastError() != ERROR_HANDLE_EOF) return Failed();
    got = 0;
  }
  done = got;
  return {};
}

FileError FileSystem::WriteAt(FileHandle file, const void* buffer, std::size_t n,
                              std::int64_t offset, std::size_t& done) {
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  DWORD wrote = 0;
  if (!TransferAll(WriteFile(HandleOf(file), buffer, static_cast<DWORD>(n), &wrote, &at), wrote,
                   n)) {
    return Failed();
  }
  done = wrote;
  return {};
}

FileError FileSystem::Append(FileHandle file, const void* buffer, std::size_t n,
                             std::size_t& done) {
  std::int64_t end = 0;
  return AppendAtEnd(file, buffer, n, done, end);
}

FileError FileSystem::AppendAtEnd(FileHandle file, const void* buffer, std::size_t n,
                                  std::size_t& done, std::int64_t& end) {
  // One write at the end of the file as it is at that moment, whatever
  // another process appends at the same time: only a handle opened to append
  // alone (FILE_APPEND_DATA without FILE_WRITE_DATA) writes so in one step. A
  // seek to the end, or an offset of all ones on a handle that may write
  // anywhere, races with the other writer. So the write goes through an
  // append-only handle of the same file, opened for it.
  HANDLE append = ReOpenFile(HandleOf(file),
                             FILE_READ_DATA | FILE_APPEND_DATA | SYNCHRONIZE | FILE_READ_ATTRIBUTES,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, 0);
  if (append == INVALID_HANDLE_VALUE) return Failed();
  // Appenders of this layer also take turns through a lock on one byte far
  // beyond any data (the file's data stays unlocked): Windows makes an append
  // to an append-only handle one step by itself, and this keeps it one step
  // where the system only emulates that (wine, which appends at the size it
  // read).
  OVERLAPPED turn{};
  turn.Offset = 0xFFFFFFF0;
  turn.OffsetHigh = 0x7FFFFFFF;
  const bool locked = LockFileEx(append, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &turn) != 0;
  DWORD wrote = 0;
  FileError result;
  if (!TransferAll(WriteFile(append, buffer, static_cast<DWORD>(n), &wrote, nullptr), wrote, n)) {
    result = Failed();
  } else {
    // The handle's position is just after the bytes it wrote.
    LARGE_INTEGER zero{}, position{};
    if (SetFilePointerEx(append, zero, &position, FILE_CURRENT)) {
      end = position.QuadPart;
      done = wrote;
    } else {
      result = Failed();
    }
  }
  if (locked) UnlockFileEx(append, 0, 1, 0, &turn);
  CloseHandle(append);
  return result;
}

FileError FileSystem::Sync(FileHandle file) {
  return FlushFileBuffers(HandleOf(file)) ? FileError() : Failed();
}

FileError FileSystem::SetPermissions(FileHandle file, FilePermissions permissions) {
  // Windows keeps one bit of them: whether the file may be written.
  FILE_BASIC_INFO info{};
  HANDLE handle = HandleOf(file);
  if (!GetFileInformationByHandleEx(handle, FileBasicInfo, &info, sizeof info)) return Failed();
  if ((permissions & 0222) == 0) {
    info.FileAttributes |= FILE_ATTRIBUTE_READONLY;
  } else {
    info.FileAttributes &= ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY);
  }
  if (info.FileAttributes == 0) info.FileAttributes = FILE_ATTRIBUTE_NORMAL;
  return SetFileInformationByHandle(handle, FileBasicInfo, &info, sizeof info) ? FileError()
                                                                               : Failed();
}

FileError FileSystem::Truncate(FileHandle file, std::int64_t length) {
  FILE_END_OF_FILE_INFO info{};
  info.EndOfFile.QuadPart = length;
  return SetFileInformationByHandle(HandleOf(file), FileEndOfFileInfo, &info, sizeof info)
             ? FileError()
             : Failed();
}

FileError FileSystem::Size(FileHandle file, std::int64_t& size) {
  LARGE_INTEGER got{};
  if (!GetFileSizeEx(HandleOf(file), &got)) return Failed();
  size = got.QuadPart;
  return {};
}

FileError FileSystem::StatOpen(FileHandle file, FileStatus& status) {
  status = FileStatus{};
  HANDLE handle = HandleOf(file);
  // A device (NUL, CON, COM1: reserved names in every folder) or a pipe has
  // no file information; it is described by its type alone.
  switch (GetFileType(handle)) {
    case FILE_TYPE_DISK:
      break;
    case FILE_TYPE_CHAR:
      status.exists = true;
      status.kind = FileKind::kCharacterDevice;
      return {};
    case FILE_TYPE_PIPE:
      status.exists = true;
      status.kind = FileKind::kFifo;
      return {};
    default:
      if (GetLastError() != NO_ERROR) return Failed();
      status.exists = true;
      status.kind = FileKind::kOther;
      return {};
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(handle, &info)) return Failed();
  const std::int64_t size =
      (static_cast<std::int64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  // An open that did not follow a link holds the link itself.
  status = StatusOf(info.dwFileAttributes, size, info.ftLastWriteTime);
  return {};
}

// No open of this body waits, so there is nothing to clear.
FileError FileSystem::ClearNonBlocking(FileHandle) { return {}; }

FileError FileSystem::Close(FileHandle file) {
  return CloseHandle(HandleOf(file)) ? FileError() : Failed();
}

FileError FileSystem::Unlink(const std::string& path) {
  return DeleteFileW(Wide(path).c_str()) ? FileError() : Failed();
}

FileError FileSystem::MakeDirectory(const std::string& path, FilePermissions) {
  return CreateDirectoryW(Wide(path).c_str(), nullptr) ? FileError() : Failed();
}

FileError FileSystem::Stat(const std::string& path, FileStatus& status) {
  return StatName(path, status, false);
}

FileError FileSystem::Access(const std::string& path, AccessRights rights) {
  // Of what the account may do, Windows keeps one bit on the file itself:
  // whether it may be written (its security descriptor is left to the open).
  FileStatus status;
  if (FileError error = StatName(path, status, false)) return error;
  if (Has(rights, AccessRights::kWrite) && !status.is_directory &&
      (status.permissions & 0222) == 0) {
    return FileError(FileErrc::kAccessDenied);
  }
  return {};
}

FileError FileSystem::LinkStatus(const std::string& path, FileStatus& status) {
  return StatName(path, status, true);
}

FileError FileSystem::Rename(const std::string& from, const std::string& to) {
  // Replaces `to` whole. The classic rename refuses a target that another
  // process holds open (a bulletin being shown), even one opened to share
  // deletion; the rename of POSIX semantics (Windows 10 and later, NTFS)
  // replaces it, and the process holding it keeps reading the old file.
  const std::wstring source = Wide(from), target = Wide(to);
  if (MoveFileExW(source.c_str(), target.c_str(),
                  MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return {};
  }
  const FileError refused = Failed();
  if (refused != FileErrc::kAccessDenied && refused != FileErrc::kBusy) return refused;
  HANDLE handle = CreateFileW(
      source.c_str(), DELETE | SYNCHRONIZE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return refused;
  // FILE_RENAME_INFO with its flags word (FileRenameInfoEx).
  constexpr auto kFileRenameInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(22);
  constexpr DWORD kReplaceIfExists = 0x1, kPosixSemantics = 0x2;
  std::vector<unsigned char> info(sizeof(FILE_RENAME_INFO) + target.size() * sizeof(wchar_t));
  auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(info.data());
  const DWORD flags = kReplaceIfExists | kPosixSemantics;
  std::memcpy(info.data(), &flags, sizeof flags);
  rename->RootDirectory = nullptr;
  rename->FileNameLength = static_cast<DWORD>(target.size() * sizeof(wchar_t));
  std::memcpy(rename->FileName, target.c_str(), target.size() * sizeof(wchar_t));
  const bool renamed = SetFileInformationByHandle(handle, kFileRenameInfoEx, info.data(),
                                                  static_cast<DWORD>(info.size())) != 0;
  CloseHandle(handle);
  if (renamed) return {};
  // Where neither replaces an open file (older systems, wine): the target
  // moves aside under a name of its own, which an open file may (it is
  // shared for deletion), the new file takes its name, and the old one is
  // deleted, to go once the last process holding it closes it. A reader
  // opening the name in between finds no file for that moment.
  const std::wstring aside = target + L".old-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                             std::to_wstring(GetTickCount64());
  if (!MoveFileExW(target.c_str(), aside.c_str(), 0)) return refused;
  if (!MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH)) {
    const FileError failed = Failed();
    MoveFileExW(aside.c_str(), target.c_str(), 0);
    return failed;
  }
  DeleteFileW(aside.c_str());
  return {};
}

FileError FileSystem::RealPath(const std::string& path, std::string& resolved) {
  HANDLE handle =
      CreateFileW(Wide(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return Failed();
  std::vector<wchar_t> name(MAX_PATH + 1);
  DWORD n = GetFinalPathNameByHandleW(handle, name.data(), static_cast<DWORD>(name.size()),
                                      FILE_NAME_NORMALIZED);
  if (n >= name.size()) {
    name.resize(n + 1);
    n = GetFinalPathNameByHandleW(handle, name.data(), static_cast<DWORD>(name.size()),
                                  FILE_NAME_NORMALIZED);
  }
  const FileError error = n == 0 || n >= name.size() ? Failed() : FileError();
  CloseHandle(handle);
  if (error) return error;
  std::wstring full(name.data(), n);
  // "\\?\C:\..." is "C:\...", "\\?\UNC\server\share" is "\\server\share".
  if (full.rfind(L"\\\\?\\UNC\\", 0) == 0) {
    full = L"\\" + full.substr(7);
  } else if (full.rfind(L"\\\\?\\", 0) == 0) {
    full = full.substr(4);
  }
  resolved = Utf8Text(full.data(), full.size());
  return {};
}

FileError FileSystem::ListDirectory(const std::string& path, std::vector<std::string>& names) {
  names.clear();
  std::wstring pattern = Wide(path);
  if (!pattern.empty() && pattern.back() != L'\\' && pattern.back() != L'/') pattern += L'\\';
  pattern += L'*';
  WIN32_FIND_DATAW entry{};
  HANDLE find = FindFirstFileW(pattern.c_str(), &entry);
  if (find == INVALID_HANDLE_VALUE) {
    return GetLastError() == ERROR_FILE_NOT_FOUND ? FileError() : Failed();
  }
  do {
    std::wstring name = entry.cFileName;
    if (name != L"." && name != L"..") names.push_back(Utf8Text(name.data(), name.size()));
  } while (FindNextFileW(find, &entry));
  FindClose(find);
  return {};
}

FileError FileSystem::IsNetworkFileSystem(const std::string& path, bool& network) {
  std::vector<wchar_t> root(MAX_PATH + 1);
  if (!GetVolumePathNameW(Wide(path).c_str(), root.data(), static_cast<DWORD>(root.size()))) {
    return Failed();
  }
  // A share or a mapped drive.
  network = GetDriveTypeW(root.data()) == DRIVE_REMOTE;
  return {};
}

FileSystem& HostFileSystem() {
  static FileSystem host;
  return host;
}

}  // namespace tarnwik
