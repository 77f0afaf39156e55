// libFuzzer target of the node key-set readers: any bytes, read as a TrieKeys or FSTKeys segment,
// a transducer map or a Snappy frame stream, must end in a value or an error, never a crash, a
// hang or an out-of-bounds read. A set that decodes is changed, stored again and must read back
// to the same entries. Built by scripts/fuzz_bkeys.sh.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/idx/trees/fst_keys.h"
#include "engine/idx/trees/snappy_frame.h"
#include "engine/idx/trees/trie_keys.h"

namespace {

// Maps can hold far more keys than bytes; the probe streams this many at most.
constexpr std::size_t kProbeEntries = 2048;

template <class K>
void probe_keys(std::span<const std::uint8_t> bytes) {
  tolvane::sql::stored::StoredReader in(bytes);
  auto keys = K::decode_from(in);
  if (!keys) {
    volatile std::size_t n = keys.error().to_string().size();
    (void)n;
    return;
  }
  std::size_t streamed = 0;
  keys->for_each([&](tolvane::idx::KeySpan key, std::uint64_t payload) {
    if (keys->get(key) != payload) __builtin_trap();
    return ++streamed < kProbeEntries;
  });
  if (streamed >= kProbeEntries) return;
  auto probe = bytes.subspan(0, std::min<std::size_t>(bytes.size(), 4));
  (void)keys->get(probe);
  (void)keys->child_position(probe);
  (void)keys->key_at(streamed / 2);
  (void)keys->last_entry();
  (void)keys->to_string();

  K changed = *keys;
  changed.insert(probe, 42);
  if (!changed.to_map()) __builtin_trap();
  tolvane::sql::stored::StoredBytes out;
  if (!changed.encode_into(out)) __builtin_trap();
  tolvane::sql::stored::StoredReader back_in(out);
  auto back = K::decode_from(back_in);
  if (!back || !back_in.empty() || back->entries() != changed.entries() || back->get(probe) != 42u) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::span<const std::uint8_t> bytes(data + 1, size - 1);
  switch (data[0] % 4) {
    case 0:
      probe_keys<tolvane::idx::TrieKeys>(bytes);
      break;
    case 1:
      probe_keys<tolvane::idx::FSTKeys>(bytes);
      break;
    case 2: {
      // A bare map, without the length in front.
      std::vector<std::uint8_t> with_length(8);
      std::uint64_t n = bytes.size();
      for (int i = 0; i < 8; ++i) with_length[i] = static_cast<std::uint8_t>(n >> (8 * i));
      with_length.insert(with_length.end(), bytes.begin(), bytes.end());
      probe_keys<tolvane::idx::FSTKeys>(with_length);
      break;
    }
    default: {
      auto plain = tolvane::idx::snappy_frame_decode(bytes);
      if (plain && tolvane::idx::snappy_frame_decode(tolvane::idx::snappy_frame_encode(*plain)) != plain) __builtin_trap();
      break;
    }
  }
  return 0;
}
