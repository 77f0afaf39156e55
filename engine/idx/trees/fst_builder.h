// FstBuilder: writes an FstMap (engine/idx/trees/fst_map.h) from keys given in strictly ascending
// order, as a minimal acyclic transducer built incrementally: the nodes of the previous key's path
// stay open until a later key leaves them, outputs are pushed towards the root, and a registry of
// written nodes (10,000 cells of two, least recently used replaced) lets equal suffixes share one
// node. A plain value used by one thread.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <unordered_map>
#include <vector>

#include "engine/err/inner.h"
#include "engine/idx/trees/bkeys.h"

namespace tolvane::idx {

class FstBuilder {
 public:
  // `reserve`: room made in the output before the first node.
  explicit FstBuilder(std::size_t reserve = 10240);

  // Refuses a key equal to or ordering before the previous one.
  std::expected<void, err::FstFailure> insert(KeySpan key, std::uint64_t value);

  // The finished map bytes: the open nodes written, the root last, then the footer.
  std::vector<std::uint8_t> finish() &&;

  struct Transition {
    std::uint8_t input = 0;
    std::uint64_t output = 0;
    std::uint64_t target = 0;
    friend bool operator==(const Transition&, const Transition&) = default;
  };
  struct Node {
    bool final = false;
    std::uint64_t final_output = 0;
    std::vector<Transition> transitions;
    friend bool operator==(const Node&, const Node&) = default;
  };

 private:
  // A node on the previous key's path, with the transition it is still extending.
  struct Open {
    Node node;
    std::optional<Transition> last;  // target unknown until the node below is written
  };
  struct Registered {
    Node node;
    std::uint64_t addr = 0;
  };

  void freeze_from(std::size_t depth);
  std::uint64_t compile(const Node& node);
  void write_node(const Node& node);

  std::vector<std::uint8_t> out_;
  std::vector<Open> open_;
  KeyBytes previous_;
  bool any_ = false;
  std::uint64_t count_ = 0;
  std::optional<std::uint64_t> last_addr_;
  std::unordered_map<std::size_t, std::array<std::optional<Registered>, 2>> registry_;
};

}  // namespace tolvane::idx
