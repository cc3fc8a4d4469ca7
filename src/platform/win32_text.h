// Text between the program's UTF-8 and the wide strings of the Win32 calls,
// for the Windows bodies of the seams (win32_*.cc) alone.
#ifndef TARNWIK_PLATFORM_WIN32_TEXT_H_
#define TARNWIK_PLATFORM_WIN32_TEXT_H_

#include <windows.h>

#include <string>
#include <string_view>

namespace tarnwik {

// UTF-8 text as a wide string.
inline std::wstring WideText(std::string_view utf8) {
  if (utf8.empty()) return {};
  const int size = static_cast<int>(utf8.size());
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, out.data(), n);
  return out;
}

// `length` wide characters from `wide` as UTF-8.
inline std::string Utf8Text(const wchar_t* wide, std::size_t length) {
  if (length == 0) return {};
  const int size = static_cast<int>(length);
  const int n = WideCharToMultiByte(CP_UTF8, 0, wide, size, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide, size, out.data(), n, nullptr, nullptr);
  return out;
}

}  // namespace tarnwik

#endif  // TARNWIK_PLATFORM_WIN32_TEXT_H_
