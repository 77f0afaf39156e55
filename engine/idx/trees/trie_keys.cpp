#include "engine/idx/trees/trie_keys.h"

#include <algorithm>
#include <cstring>

#include "engine/idx/trees/ordered_walk.h"
#include "engine/idx/trees/snappy_frame.h"

namespace tolvane::idx {

namespace {

// Bytewise order, a proper prefix first.
int trie_compare(KeySpan a, KeySpan b) {
  const std::size_t common = std::min(a.size(), b.size());
  if (common > 0) {
    if (const int c = std::memcmp(a.data(), b.data(), common); c != 0) return c;
  }
  return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

void trie_put_u64(std::vector<std::uint8_t>& out, std::uint64_t n) {
  const std::size_t at = out.size();
  out.resize(at + 8);
  std::memcpy(out.data() + at, &n, 8);
}

EngineError trie_codec_error(err::BinaryCodecError e) { return err::BinaryCodec{std::move(e)}; }

// Removed keys' bytes are let go once they outweigh the live ones and a few kilobytes.
constexpr std::size_t kTrieDeadSlack = 4096;

}  // namespace

TrieKeys::TrieKeys() = default;
TrieKeys::TrieKeys(const TrieKeys& other) = default;
TrieKeys& TrieKeys::operator=(const TrieKeys& other) {
  if (this != &other) {
    TrieKeys copy(other);
    *this = std::move(copy);
  }
  return *this;
}
// A moved-from set is left empty and usable (a move allocates nothing, so it never throws).
TrieKeys::TrieKeys(TrieKeys&& other) noexcept
    : bytes_(std::move(other.bytes_)), entries_(std::move(other.entries_)), dead_(other.dead_) {
  other.bytes_.clear();
  other.entries_.clear();
  other.dead_ = 0;
}
TrieKeys& TrieKeys::operator=(TrieKeys&& other) noexcept {
  if (this != &other) {
    bytes_ = std::move(other.bytes_);
    entries_ = std::move(other.entries_);
    dead_ = other.dead_;
    other.bytes_.clear();
    other.entries_.clear();
    other.dead_ = 0;
  }
  return *this;
}
TrieKeys::~TrieKeys() = default;

namespace {

// How many bytes from `from` on a and b agree, eight at a time while they do.
std::size_t trie_agreement(KeySpan a, KeySpan b, std::size_t from) {
  const std::size_t common = std::min(a.size(), b.size());
  std::size_t i = std::min(from, common);
  for (; i + 8 <= common; i += 8) {
    std::uint64_t x = 0, y = 0;
    std::memcpy(&x, a.data() + i, 8);
    std::memcpy(&y, b.data() + i, 8);
    if (x != y) break;
  }
  while (i < common && a[i] == b[i]) ++i;
  return i;
}

// Whether a sorts before b, given that they agree on their first `agreed` bytes and no further.
bool trie_below(KeySpan a, KeySpan b, std::size_t agreed) {
  return agreed < std::min(a.size(), b.size()) ? a[agreed] < b[agreed] : a.size() < b.size();
}

}  // namespace

// A binary search that skips what the key shares with both ends of the range: every key between
// two keys holds what those two share with it, and index keys share a long prefix (the index's
// names), so each step compares only the bytes after it. The range starts between the first and
// the last entry, which settles a key before or after all of them at once.
std::size_t TrieKeys::lower_bound(KeySpan key) const {
  if (entries_.empty()) return 0;
  const KeySpan first = key_of(entries_.front());
  const std::size_t shared_first = trie_agreement(first, key, 0);
  if (!trie_below(first, key, shared_first)) return 0;
  const KeySpan last = key_of(entries_.back());
  const std::size_t shared_last = trie_agreement(last, key, 0);
  if (trie_below(last, key, shared_last)) return entries_.size();
  // first < key <= last: the answer is in (0, size - 1].
  std::size_t lo = 1, hi = entries_.size() - 1;
  std::size_t shared_lo = shared_first, shared_hi = shared_last;  // with the entry before lo, at hi
  while (lo < hi) {
    const std::size_t mid = lo + (hi - lo) / 2;
    const KeySpan probe = key_of(entries_[mid]);
    const std::size_t agreed = trie_agreement(probe, key, std::min(shared_lo, shared_hi));
    if (trie_below(probe, key, agreed)) {
      lo = mid + 1;
      shared_lo = agreed;
    } else {
      hi = mid;
      shared_hi = agreed;
    }
  }
  return lo;
}

TrieKeys TrieKeys::slice(std::size_t from, std::size_t to) const {
  TrieKeys out;
  std::size_t total = 0;
  for (std::size_t i = from; i < to; ++i) total += entries_[i].len;
  out.bytes_.reserve(total);
  out.entries_.reserve(to - from);
  for (std::size_t i = from; i < to; ++i) {
    const Entry& e = entries_[i];
    out.entries_.push_back(Entry{out.bytes_.size(), e.len, e.payload});
    out.bytes_.insert(out.bytes_.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(e.at),
                      bytes_.begin() + static_cast<std::ptrdiff_t>(e.at + e.len));
  }
  return out;
}

std::optional<std::uint64_t> TrieKeys::get(KeySpan key) const {
  const std::size_t at = lower_bound(key);
  if (at == entries_.size() || trie_compare(key_of(entries_[at]), key) != 0) return std::nullopt;
  return entries_[at].payload;
}

// Everything that allocates comes before the set changes, so a refusal leaves it as it was: the
// entries' room first, then the key's bytes, then the entry moved in (which cannot allocate).
std::optional<std::uint64_t> TrieKeys::insert(KeySpan key, std::uint64_t payload) {
  std::size_t at = lower_bound(key);
  if (at < entries_.size() && trie_compare(key_of(entries_[at]), key) == 0) {
    const std::uint64_t old = entries_[at].payload;
    entries_[at].payload = payload;
    return old;
  }
  if (dead_ > kTrieDeadSlack && dead_ > bytes_.size() / 2) {
    TrieKeys tight = slice(0, entries_.size());
    *this = std::move(tight);
  }
  if (entries_.size() == entries_.capacity()) entries_.reserve(std::max<std::size_t>(8, entries_.size() * 2));
  const std::size_t start = bytes_.size();
  bytes_.insert(bytes_.end(), key.begin(), key.end());
  entries_.insert(entries_.begin() + static_cast<std::ptrdiff_t>(at), Entry{start, key.size(), payload});
  return std::nullopt;
}

void TrieKeys::append(TrieKeys other) {
  // A merge appends a right sibling whose keys all follow these: its entries go on the end as they
  // are, the room for them taken before anything moves.
  if (!other.entries_.empty() &&
      (entries_.empty() || trie_compare(key_of(entries_.back()), other.key_of(other.entries_.front())) < 0)) {
    std::size_t bytes = 0;
    for (const Entry& e : other.entries_) bytes += e.len;
    entries_.reserve(entries_.size() + other.entries_.size());
    bytes_.reserve(bytes_.size() + bytes);
    for (const Entry& e : other.entries_) {
      entries_.push_back(Entry{bytes_.size(), e.len, e.payload});
      bytes_.insert(bytes_.end(), other.bytes_.begin() + static_cast<std::ptrdiff_t>(e.at),
                    other.bytes_.begin() + static_cast<std::ptrdiff_t>(e.at + e.len));
    }
    return;
  }
  other.for_each([&](KeySpan key, std::uint64_t payload) {
    insert(key, payload);
    return true;
  });
}

std::optional<std::uint64_t> TrieKeys::remove(KeySpan key) {
  const std::size_t at = lower_bound(key);
  if (at == entries_.size() || trie_compare(key_of(entries_[at]), key) != 0) return std::nullopt;
  const std::uint64_t removed = entries_[at].payload;
  dead_ += entries_[at].len;
  entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(at));
  if (entries_.empty()) {
    bytes_.clear();
    dead_ = 0;
  }
  return removed;
}

std::vector<KeyEntry> TrieKeys::entries() const {
  std::vector<KeyEntry> out;
  out.reserve(entries_.size());
  for (const Entry& e : entries_) {
    const KeySpan key = key_of(e);
    out.emplace_back(KeyBytes(key.begin(), key.end()), e.payload);
  }
  return out;
}

// Both halves and the median are made before the set gives anything up, so a refusal leaves it whole.
Result<KeySplit<TrieKeys>> TrieKeys::split_keys() && {
  if (entries_.empty()) return fail(err::Unreachable{"BKeys/TrieKeys::split_keys"});
  KeySplit<TrieKeys> split;
  split.median_position = entries_.size() / 2;
  const Entry& median = entries_[split.median_position];
  const KeySpan median_key = key_of(median);
  split.median_key.assign(median_key.begin(), median_key.end());
  split.median_payload = median.payload;
  split.left = slice(0, split.median_position);
  split.right = slice(split.median_position + 1, entries_.size());
  bytes_.clear();
  entries_.clear();
  dead_ = 0;
  return split;
}

std::optional<KeyBytes> TrieKeys::key_at(std::size_t position) const {
  if (position >= entries_.size()) return std::nullopt;
  const KeySpan key = key_of(entries_[position]);
  return KeyBytes(key.begin(), key.end());
}

std::size_t TrieKeys::child_position(KeySpan key) const { return lower_bound(key); }

std::optional<KeyEntry> TrieKeys::first_entry() const {
  if (entries_.empty()) return std::nullopt;
  const KeySpan key = key_of(entries_.front());
  return KeyEntry(KeyBytes(key.begin(), key.end()), entries_.front().payload);
}

std::optional<KeyEntry> TrieKeys::last_entry() const {
  if (entries_.empty()) return std::nullopt;
  const KeySpan key = key_of(entries_.back());
  return KeyEntry(KeyBytes(key.begin(), key.end()), entries_.back().payload);
}

std::string TrieKeys::to_string() const { return walk::text(*this); }

Result<void> TrieKeys::encode_into(sql::stored::StoredBytes& out) const {
  sql::stored::StoredBytes plain;
  plain.reserve(8 + bytes_.size() - dead_ + entries_.size() * 16);
  trie_put_u64(plain, entries_.size());
  for_each([&](KeySpan key, std::uint64_t payload) {
    trie_put_u64(plain, key.size());
    const std::size_t at = plain.size();
    plain.resize(at + key.size());
    if (!key.empty()) std::memcpy(plain.data() + at, key.data(), key.size());
    trie_put_u64(plain, payload);
    return true;
  });
  const std::vector<std::uint8_t> framed = snappy_frame_encode(plain);
  const std::size_t at = out.size();
  out.resize(at + 8 + framed.size());
  const std::uint64_t length = framed.size();
  std::memcpy(out.data() + at, &length, 8);
  std::memcpy(out.data() + at + 8, framed.data(), framed.size());
  return {};
}

// The list is stored in key order, so each key is normally appended at the end; a list out of
// order or with a key repeated is taken key by key (the last of a repeated key kept).
Result<TrieKeys> TrieKeys::decode_from(sql::stored::StoredReader& in) {
  auto length = in.le<std::uint64_t>();
  if (!length) return fail(trie_codec_error(std::move(length).error()));
  // The reader holds the input whole, so a length past its end fails before anything is reserved.
  auto framed = in.take(*length);
  if (!framed) return fail(trie_codec_error(std::move(framed).error()));
  auto plain = snappy_frame_decode(*framed);
  if (!plain) return fail(err::Io{std::move(plain).error()});
  sql::stored::StoredReader list{std::span<const std::uint8_t>(*plain)};
  auto count = list.le<std::uint64_t>();
  if (!count) return fail(trie_codec_error(std::move(count).error()));
  TrieKeys keys;
  // Each entry takes at least 16 bytes, which bounds what a damaged count may reserve.
  keys.entries_.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(*count, plain->size() / 16)));
  keys.bytes_.reserve(plain->size());
  for (std::uint64_t i = 0; i < *count; ++i) {
    auto key_len = list.le<std::uint64_t>();
    if (!key_len) return fail(trie_codec_error(std::move(key_len).error()));
    auto key = list.take(*key_len);
    if (!key) return fail(trie_codec_error(std::move(key).error()));
    auto payload = list.le<std::uint64_t>();
    if (!payload) return fail(trie_codec_error(std::move(payload).error()));
    if (keys.entries_.empty() || trie_compare(keys.key_of(keys.entries_.back()), *key) < 0) {
      const std::size_t start = keys.bytes_.size();
      keys.bytes_.insert(keys.bytes_.end(), key->begin(), key->end());
      keys.entries_.push_back(Entry{start, key->size(), *payload});
    } else {
      keys.insert(*key, *payload);
    }
  }
  return keys;
}

}  // namespace tolvane::idx
