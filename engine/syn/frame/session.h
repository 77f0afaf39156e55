// ParseSession: the state of one parse on the calling thread, opened by every parse entry. It resets
// the nesting-depth counter and holds the memo table of the hot rules that ordered choice would
// otherwise re-run on the same text (record ids, nested objects): such a rule is written
//     static const MemoRule kRule{"record_id"};
//     return memoised(kRule, in, [](Input i) { ... });
// and its outcome at (rule, position, depth) is computed once per parse. A memoised rule must
// depend on nothing but its input and the depth, so that the results are identical with or without
// the table. Outside a session (a rule called directly) nothing is memoised.
//
// Sessions nest (an entry called while another parse runs on the thread): the inner one saves the
// outer's state and gives it back when it closes. Not shared between threads.
#pragma once

#include <any>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <unordered_map>

#include "engine/syn/frame/depth.h"
#include "engine/syn/frame/outcome.h"

namespace tolvane::syn {

// Identifies a memoised rule by its address.
struct MemoRule {
  std::string_view name;
};

class ParseSession {
 public:
  explicit ParseSession(std::string_view text);
  ~ParseSession();
  ParseSession(const ParseSession&) = delete;
  ParseSession& operator=(const ParseSession&) = delete;

  // The innermost open session of the calling thread, or null.
  static ParseSession* current();

  std::string_view text() const { return text_; }
  std::size_t memo_size() const { return memo_.size(); }
  std::size_t memo_hits() const { return hits_; }

  struct MemoKey {
    const MemoRule* rule;
    const char* at;
    std::uint8_t depth;
    friend bool operator==(const MemoKey&, const MemoKey&) = default;
  };
  const std::any* memo_find(const MemoKey& key);
  void memo_store(const MemoKey& key, std::any outcome);

 private:
  struct KeyHash {
    std::size_t operator()(const MemoKey& k) const;
  };
  std::string_view text_;
  ParseSession* previous_;
  std::uint8_t saved_depth_;
  std::size_t hits_ = 0;
  std::unordered_map<MemoKey, std::any, KeyHash> memo_;
};

template <class F>
rule_outcome_t<F> memoised(const MemoRule& rule, Input in, F&& body) {
  using O = rule_outcome_t<F>;
  ParseSession* session = ParseSession::current();
  if (session == nullptr) return body(in);
  const ParseSession::MemoKey key{&rule, in.data(), parse_depth()};
  if (const std::any* hit = session->memo_find(key)) {
    if (const O* o = std::any_cast<O>(hit)) return *o;
  }
  O outcome = body(in);
  session->memo_store(key, outcome);
  return outcome;
}

}  // namespace tolvane::syn
