// Where the window keeps a large answer until its page fetches the text (see web_shell.h).
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace tolvane::desktop::shell {

// Large answers wait here until the page fetches their text from the app scheme, under a token
// that only the page that made the call was told; each is served once. Window thread only.
class AnswerShelf {
 public:
  // The path prefix an answer is served under: /<prefix><token>.
  static constexpr char kPathPrefix[] = "/.answer/";
  // The token to fetch the text by; `page` is the page it is meant for.
  std::string put(std::string json, const void* page);
  // The text under the token, taken off the shelf; none when there is none.
  std::optional<std::string> take(std::string_view token);
  // Answers a page left unfetched (it went away) are dropped with its next load.
  void drop(const void* page);

 private:
  struct Entry {
    std::string json;
    const void* page;
  };
  std::map<std::string, Entry, std::less<>> shelf_;
};

}  // namespace tolvane::desktop::shell
