// Whole files as bytes, for tests that look at what the real programs wrote
// (or set up what they read). A file that cannot be read reads as empty.
#ifndef TARNWIK_TESTS_SUPPORT_FILE_BYTES_H_
#define TARNWIK_TESTS_SUPPORT_FILE_BYTES_H_

#include <filesystem>
#include <string>
#include <vector>

namespace tarnwik::testing {

std::string ReadFileBytes(const std::filesystem::path& path);
// Replaces the file, making its directory first.
void WriteFileBytes(const std::filesystem::path& path, const std::string& bytes);
void AppendFileBytes(const std::filesystem::path& path, const std::string& bytes);
// The text's lines, without their LF (a CR before it is kept).
std::vector<std::string> LinesOf(const std::string& text);

}  // namespace tarnwik::testing

#endif  // TARNWIK_TESTS_SUPPORT_FILE_BYTES_H_
