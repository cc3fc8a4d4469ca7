// Every text of up to `max_length` characters over `alphabet`, the empty one
// first: for tests that check a function against its definition on all
// short inputs.
#ifndef TARNWIK_TESTS_SUPPORT_EVERY_TEXT_H_
#define TARNWIK_TESTS_SUPPORT_EVERY_TEXT_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwik::testing {

inline std::vector<std::string> EveryText(std::string_view alphabet, std::size_t max_length) {
  std::vector<std::string> texts = {std::string()};
  for (std::size_t from = 0; from < texts.size(); ++from) {
    if (texts[from].size() == max_length) continue;
    for (char c : alphabet) texts.push_back(texts[from] + c);
  }
  return texts;
}

}  // namespace tarnwik::testing

#endif  // TARNWIK_TESTS_SUPPORT_EVERY_TEXT_H_
