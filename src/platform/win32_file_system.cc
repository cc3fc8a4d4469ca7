// The Win32 body of FileSystem (the Windows build; the POSIX body is
// file_system.cc). Descriptors are the C runtime's, each holding the Win32
// handle it was made from. Every file is opened to share reading, writing and
// deletion, so another process may read a file while it is written and a
// file may be renamed or deleted while it is open, as on POSIX. Names are
// UTF-8 on the seam and UTF-16 to the system.
#include <windows.h>
// After <windows.h>:
#include <io.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "platform/host_errors.h"

namespace tarnwik {
namespace {

// The f_type FileSystemType gives for a drive of the network (a share, a
// mapped drive): SMB's statfs magic.
constexpr std::int64_t kRemoteDriveType = 0x517B;

// The Win32 name of a name on the seam. DosNames keeps host names in one
// form on every host, "/" and components; a Windows host name's drive root is
// its first component there ("/C:/BBS/PCB" is C:\BBS\PCB, "/C:" is C:\).
std::string Win32Name(const std::string& name) {
  std::string out = name;
  if (out.size() >= 3 && out[0] == '/' && std::isalpha(static_cast<unsigned char>(out[1])) &&
      out[2] == ':' && (out.size() == 3 || out[3] == '/')) {
    out.erase(0, 1);
    if (out.size() == 2) out += '\\';
  }
  std::replace(out.begin(), out.end(), '/', '\\');
  return out;
}

std::wstring Wide(const std::string& name) {
  const std::string utf8 = Win32Name(name);
  if (utf8.empty()) return {};
  int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
  return out;
}

std::string Narrow(const wchar_t* wide, std::size_t length) {
  if (length == 0) return {};
  int n =
      WideCharToMultiByte(CP_UTF8, 0, wide, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide, static_cast<int>(length), out.data(), n, nullptr, nullptr);
  return out;
}

// The thread's last Win32 error that LastError mapped, and what it mapped
// it to, for HostErrorText.
thread_local DWORD last_native_error = 0;
thread_local int last_mapped_errno = 0;

int MappedErrno(DWORD native);

// The errno of the thread's last Win32 error, negated.
int LastError() {
  last_native_error = GetLastError();
  last_mapped_errno = MappedErrno(last_native_error);
  return -last_mapped_errno;
}

int MappedErrno(DWORD native) {
  switch (native) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_NETPATH:
    case ERROR_INVALID_DRIVE:
    case ERROR_DIRECTORY:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
    case ERROR_CANNOT_MAKE:
      return EACCES;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return EBUSY;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return EEXIST;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_TOO_MANY_OPEN_FILES:
      return EMFILE;
    case ERROR_DIR_NOT_EMPTY:
      return ENOTEMPTY;
    case ERROR_FILENAME_EXCED_RANGE:
      return ENAMETOOLONG;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return ENOMEM;
    case ERROR_NOT_READY:
    case ERROR_DEV_NOT_EXIST:
      return ENXIO;
    case ERROR_CANT_RESOLVE_FILENAME:
      return ELOOP;
    default:
      return EIO;
  }
}

HANDLE HandleOf(int fd) { return reinterpret_cast<HANDLE>(_get_osfhandle(fd)); }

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

int StatName(const std::string& path, FileStatus& status, bool describe_link) {
  status = FileStatus{};
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExW(Wide(path).c_str(), GetFileExInfoStandard, &data)) return LastError();
  const std::int64_t size =
      (static_cast<std::int64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  status = StatusOf(data.dwFileAttributes, size, data.ftLastWriteTime);
  if (!describe_link && status.is_symlink) {
    status.is_symlink = false;
    status.kind = status.is_directory ? FileKind::kDirectory : FileKind::kRegular;
  }
  return 0;
}

bool TransferAll(BOOL ok, DWORD done, std::size_t asked) { return ok && done <= asked; }

}  // namespace

int FileSystem::Open(const std::string& path, int flags, mode_t mode) {
  const int access_mode = flags & (O_RDONLY | O_WRONLY | O_RDWR);
  DWORD access = 0;
  if (access_mode == O_RDONLY || access_mode == O_RDWR) access |= GENERIC_READ;
  if (access_mode == O_WRONLY || access_mode == O_RDWR) {
    // An append-only descriptor writes at the end, atomically, whatever
    // another process appends at the same time.
    access |= (flags & O_APPEND) != 0 ? FILE_APPEND_DATA | FILE_WRITE_ATTRIBUTES : GENERIC_WRITE;
  }
  DWORD disposition = OPEN_EXISTING;
  if ((flags & O_CREAT) != 0) {
    if ((flags & O_EXCL) != 0) {
      disposition = CREATE_NEW;
    } else {
      disposition = (flags & O_TRUNC) != 0 ? CREATE_ALWAYS : OPEN_ALWAYS;
    }
  } else if ((flags & O_TRUNC) != 0) {
    disposition = TRUNCATE_EXISTING;
  }
  DWORD attributes = FILE_FLAG_BACKUP_SEMANTICS;  // a directory opens too
  attributes |= (mode & 0222) == 0 && (flags & O_CREAT) != 0 ? FILE_ATTRIBUTE_READONLY
                                                             : FILE_ATTRIBUTE_NORMAL;
  if ((flags & O_NOFOLLOW) != 0) attributes |= FILE_FLAG_OPEN_REPARSE_POINT;
  HANDLE handle = CreateFileW(Wide(path).c_str(), access,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              disposition, attributes, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return LastError();
  if ((flags & O_NOFOLLOW) != 0) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileInformationByHandle(handle, &info) &&
        (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
      CloseHandle(handle);
      return -ELOOP;
    }
  }
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_BINARY);
  if (fd < 0) {
    CloseHandle(handle);
    return -EMFILE;
  }
  return fd;
}

ssize_t FileSystem::Pread(int fd, void* buffer, std::size_t n, std::int64_t offset) {
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  DWORD got = 0;
  if (!ReadFile(HandleOf(fd), buffer, static_cast<DWORD>(n), &got, &at)) {
    if (GetLastError() == ERROR_HANDLE_EOF) return 0;
    return LastError();
  }
  return static_cast<ssize_t>(got);
}

ssize_t FileSystem::Pwrite(int fd, const void* buffer, std::size_t n, std::int64_t offset) {
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  DWORD wrote = 0;
  if (!TransferAll(WriteFile(HandleOf(fd), buffer, static_cast<DWORD>(n), &wrote, &at), wrote, n)) {
    return LastError();
  }
  return static_cast<ssize_t>(wrote);
}

ssize_t FileSystem::Write(int fd, const void* buffer, std::size_t n) {
  std::int64_t end = 0;
  return AppendWrite(fd, buffer, n, end);
}

ssize_t FileSystem::AppendWrite(int fd, const void* buffer, std::size_t n, std::int64_t& end) {
  // One write at the end of the file as it is at that moment, whatever
  // another process appends at the same time: only a handle opened to append
  // alone (FILE_APPEND_DATA without FILE_WRITE_DATA) writes so in one step. A
  // seek to the end, or an offset of all ones on a handle that may write
  // anywhere, races with the other writer. So the write goes through an
  // append-only handle of the same file, opened for it.
  HANDLE append = ReOpenFile(HandleOf(fd),
                             FILE_READ_DATA | FILE_APPEND_DATA | SYNCHRONIZE | FILE_READ_ATTRIBUTES,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, 0);
  if (append == INVALID_HANDLE_VALUE) return LastError();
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
  ssize_t result = 0;
  if (!TransferAll(WriteFile(append, buffer, static_cast<DWORD>(n), &wrote, nullptr), wrote, n)) {
    result = LastError();
  } else {
    // The handle's position is just after the bytes it wrote.
    LARGE_INTEGER zero{}, position{};
    if (SetFilePointerEx(append, zero, &position, FILE_CURRENT)) {
      end = position.QuadPart;
      result = static_cast<ssize_t>(wrote);
    } else {
      result = LastError();
    }
  }
  if (locked) UnlockFileEx(append, 0, 1, 0, &turn);
  CloseHandle(append);
  return result;
}

int FileSystem::Sync(int fd) { return FlushFileBuffers(HandleOf(fd)) ? 0 : LastError(); }

int FileSystem::SetPermissions(int fd, mode_t permissions) {
  // Windows keeps one bit of them: whether the file may be written.
  FILE_BASIC_INFO info{};
  HANDLE handle = HandleOf(fd);
  if (!GetFileInformationByHandleEx(handle, FileBasicInfo, &info, sizeof info)) return LastError();
  if ((permissions & 0222) == 0) {
    info.FileAttributes |= FILE_ATTRIBUTE_READONLY;
  } else {
    info.FileAttributes &= ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY);
  }
  if (info.FileAttributes == 0) info.FileAttributes = FILE_ATTRIBUTE_NORMAL;
  return SetFileInformationByHandle(handle, FileBasicInfo, &info, sizeof info) ? 0 : LastError();
}

int FileSystem::Truncate(int fd, std::int64_t length) {
  FILE_END_OF_FILE_INFO info{};
  info.EndOfFile.QuadPart = length;
  return SetFileInformationByHandle(HandleOf(fd), FileEndOfFileInfo, &info, sizeof info)
             ? 0
             : LastError();
}

std::int64_t FileSystem::Size(int fd) {
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(HandleOf(fd), &size)) return LastError();
  return size.QuadPart;
}

int FileSystem::StatOpen(int fd, FileStatus& status) {
  status = FileStatus{};
  HANDLE handle = HandleOf(fd);
  // A device (NUL, CON, COM1: reserved names in every folder) or a pipe has
  // no file information; it is described by its type alone.
  switch (GetFileType(handle)) {
    case FILE_TYPE_DISK:
      break;
    case FILE_TYPE_CHAR:
      status.exists = true;
      status.kind = FileKind::kCharacterDevice;
      return 0;
    case FILE_TYPE_PIPE:
      status.exists = true;
      status.kind = FileKind::kFifo;
      return 0;
    default:
      if (GetLastError() != NO_ERROR) return LastError();
      status.exists = true;
      status.kind = FileKind::kOther;
      return 0;
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(handle, &info)) return LastError();
  const std::int64_t size =
      (static_cast<std::int64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  status = StatusOf(info.dwFileAttributes, size, info.ftLastWriteTime);
  // An open that did not follow a link holds the link itself.
  return 0;
}

// No open of this body waits (a pipe or device opens at once), so there is
// nothing to clear.
int FileSystem::ClearNonBlocking(int) { return 0; }

int FileSystem::Close(int fd) { return _close(fd) == 0 ? 0 : -EBADF; }

int FileSystem::Unlink(const std::string& path) {
  return DeleteFileW(Wide(path).c_str()) ? 0 : LastError();
}

int FileSystem::MakeDirectory(const std::string& path, mode_t) {
  return CreateDirectoryW(Wide(path).c_str(), nullptr) ? 0 : LastError();
}

int FileSystem::Stat(const std::string& path, FileStatus& status) {
  return StatName(path, status, false);
}

int FileSystem::Access(const std::string& path, int mode) {
  // Of what the account may do, Windows keeps one bit on the file itself:
  // whether it may be written (its security descriptor is left to the open).
  FileStatus status;
  if (int rc = StatName(path, status, false); rc != 0) return rc;
  if ((mode & W_OK) != 0 && !status.is_directory && (status.permissions & 0222) == 0) {
    return -EACCES;
  }
  return 0;
}

int FileSystem::LinkStatus(const std::string& path, FileStatus& status) {
  return StatName(path, status, true);
}

int FileSystem::Rename(const std::string& from, const std::string& to) {
  // Replaces `to` whole. The classic rename refuses a target that another
  // process holds open (a bulletin being shown), even one opened to share
  // deletion; the rename of POSIX semantics (Windows 10 and later, NTFS)
  // replaces it, and the process holding it keeps reading the old file.
  const std::wstring source = Wide(from), target = Wide(to);
  if (MoveFileExW(source.c_str(), target.c_str(),
                  MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return 0;
  }
  const int refused = LastError();
  if (refused != -EACCES && refused != -EBUSY) return refused;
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
  if (renamed) return 0;
  // Where neither replaces an open file (older systems, wine): the target
  // moves aside under a name of its own, which an open file may (it is
  // shared for deletion), the new file takes its name, and the old one is
  // deleted, to go once the last process holding it closes it. A reader
  // opening the name in between finds no file for that moment.
  const std::wstring aside = target + L".old-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                             std::to_wstring(GetTickCount64());
  if (!MoveFileExW(target.c_str(), aside.c_str(), 0)) return refused;
  if (!MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH)) {
    const int failed = LastError();
    MoveFileExW(aside.c_str(), target.c_str(), 0);
    return failed;
  }
  DeleteFileW(aside.c_str());
  return 0;
}

int FileSystem::RealPath(const std::string& path, std::string& resolved) {
  HANDLE handle =
      CreateFileW(Wide(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return LastError();
  std::vector<wchar_t> name(MAX_PATH + 1);
  DWORD n = GetFinalPathNameByHandleW(handle, name.data(), static_cast<DWORD>(name.size()),
                                      FILE_NAME_NORMALIZED);
  if (n >= name.size()) {
    name.resize(n + 1);
    n = GetFinalPathNameByHandleW(handle, name.data(), static_cast<DWORD>(name.size()),
                                  FILE_NAME_NORMALIZED);
  }
  const int rc = n == 0 || n >= name.size() ? LastError() : 0;
  CloseHandle(handle);
  if (rc != 0) return rc;
  std::wstring full(name.data(), n);
  // "\\?\C:\..." is "C:\...", "\\?\UNC\server\share" is "\\server\share".
  if (full.rfind(L"\\\\?\\UNC\\", 0) == 0) {
    full = L"\\" + full.substr(7);
  } else if (full.rfind(L"\\\\?\\", 0) == 0) {
    full = full.substr(4);
  }
  resolved = Narrow(full.data(), full.size());
  return 0;
}

int FileSystem::ListDirectory(const std::string& path, std::vector<std::string>& names) {
  names.clear();
  std::wstring pattern = Wide(path);
  if (!pattern.empty() && pattern.back() != L'\\' && pattern.back() != L'/') pattern += L'\\';
  pattern += L'*';
  WIN32_FIND_DATAW entry{};
  HANDLE find = FindFirstFileW(pattern.c_str(), &entry);
  if (find == INVALID_HANDLE_VALUE) {
    return GetLastError() == ERROR_FILE_NOT_FOUND ? 0 : LastError();
  }
  do {
    std::wstring name = entry.cFileName;
    if (name != L"." && name != L"..") names.push_back(Narrow(name.data(), name.size()));
  } while (FindNextFileW(find, &entry));
  FindClose(find);
  return 0;
}

int FileSystem::FileSystemType(const std::string& path, std::int64_t& type) {
  std::vector<wchar_t> root(MAX_PATH + 1);
  if (!GetVolumePathNameW(Wide(path).c_str(), root.data(), static_cast<DWORD>(root.size()))) {
    return LastError();
  }
  type = GetDriveTypeW(root.data()) == DRIVE_REMOTE ? kRemoteDriveType : 0;
  return 0;
}

std::string HostErrorText(int host_errno) {
  if (last_native_error != 0 && last_mapped_errno == host_errno) {
    wchar_t* text = nullptr;
    const DWORD n = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, last_native_error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    if (n > 0 && text != nullptr) {
      std::string out = Narrow(text, n);
      LocalFree(text);
      // One line, without the sentence's full stop.
      while (!out.empty() &&
             (out.back() == '\n' || out.back() == '\r' || out.back() == ' ' || out.back() == '.')) {
        out.pop_back();
      }
      if (!out.empty()) return out;
    }
  }
  return std::strerror(host_errno);
}

bool IsNetworkFileSystemType(std::int64_t type) { return type == kRemoteDriveType; }

FileSystem& HostFileSystem() {
  static FileSystem host;
  return host;
}

}  // namespace tarnwik
