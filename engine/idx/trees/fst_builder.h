// FstBuilder: writes an FstMap (engine/idx/trees/fst_map.h) from keys given in strictly ascending
// order, as a minimal acyclic transducer built incrementally: the nodes of the previous key's path
// stay open until a later key leaves them, outputs are pushed towards the root, and a registry of
// written nodes (10,000 cells of two, least recently used replaced) lets equal suffixes share one
// node. A plain value used by one thread.
//
// Its working memory is a few words per byte of the open path and per registered node: the open
// path is two flat stacks (its nodes, and their frozen transitions one node after another), and the
// registry keeps where each node's bytes lie, telling a node equal to one written by encoding it
// at that place and comparing the bytes.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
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
  struct NodeView {
    bool final = false;
    std::uint64_t final_output = 0;
    std::span<const Transition> transitions;
  };

 private:
  // A node on the previous key's path; its frozen transitions are transitions_[begin, next begin),
  // and while `has_last` it still extends one more, whose target is unknown until the node below
  // is written.
  struct Open {
    std::uint64_t final_output = 0;
    std::uint64_t last_output = 0;
    std::uint32_t begin = 0;
    std::uint8_t last_input = 0;
    bool final = false;
    bool has_last = false;
  };
  // A registry cell's two nodes, the most recently used first: where each one's bytes start and
  // how many there are (0 for none).
  struct Cell {
    std::uint64_t start[2] = {0, 0};
    std::uint16_t len[2] = {0, 0};  // a node takes at most 4,611 bytes
    std::uint16_t key = 0;          // the registry cell plus one; 0 for an unused place
  };

  std::size_t transitions_end(std::size_t depth) const;
  void freeze_from(std::size_t depth);
  // Writes the open node at the back and takes it off the path: its address.
  std::uint64_t compile_back();
  std::uint64_t compile(const NodeView& node);
  Cell& cell(std::uint16_t key);
  bool written_equal(const NodeView& node, std::uint64_t start, std::uint16_t len);

  std::vector<std::uint8_t> out_;
  std::vector<Open> open_;
  std::vector<Transition> transitions_;
  KeyBytes previous_;
  bool any_ = false;
  std::uint64_t count_ = 0;
  // An open-addressed table of the registry's used cells, a power of two long, at most 7/8 full.
  std::vector<Cell> cells_;
  std::size_t cells_used_ = 0;
  std::vector<std::uint8_t> scratch_;
};

}  // namespace tolvane::idx
