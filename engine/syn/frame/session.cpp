/*
 * Keeps a per-thread chain of parse sessions: opening one makes it current and resets the depth,
 * closing it restores the session and depth before it. Sessions must therefore close in reverse
 * order of opening.
 */
#include "engine/syn/frame/session.h"

#include <functional>

namespace tolvane::syn {
namespace {

thread_local ParseSession* t_current = nullptr;

}  // namespace

ParseSession::ParseSession(std::string_view text)
    : text_(text), previous_(t_current), saved_depth_(parse_depth()) {
  t_current = this;
  parse_depth_reset();
}

ParseSession::~ParseSession() {
  t_current = previous_;
  parse_depth_set(saved_depth_);
}

ParseSession* ParseSession::current() { return t_current; }

std::size_t ParseSession::KeyHash::operator()(const MemoKey& k) const {
  std::size_t h = std::hash<const void*>()(k.rule);
  h ^= std::hash<const void*>()(k.at) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
  h ^= std::hash<unsigned>()(k.depth) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
  return h;
}

const std::any* ParseSession::memo_find(const MemoKey& key) {
  const auto it = memo_.find(key);
  if (it == memo_.end()) return nullptr;
  ++hits_;
  return &it->second;
}

// Overwrites an entry already stored under the key.
void ParseSession::memo_store(const MemoKey& key, std::any outcome) { memo_[key] = std::move(outcome); }

}  // namespace tolvane::syn
