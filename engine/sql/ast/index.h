// Index: the kind of an index definition, Idx (plain), Uniq (unique), Search (full-text, with its
// SearchParams) or MTree (vector, with its MTreeParams), in this order; and the parameter records.
#pragma once

#include <bit>
#include <cstdint>
#include <variant>

#include "engine/sql/arm.h"
#include "engine/sql/ast/distance.h"
#include "engine/sql/value/ident.h"
#include "engine/sql/value/number.h"

namespace tolvane::sql {

namespace arms::scoring {
// BM25 with its two parameters. They compare by their bit patterns (0.0 and -0.0 differ, a NaN
// equals the same NaN), as a stored definition is compared.
struct Bm {
  float k1 = 0;
  float b = 0;
  bool operator==(const Bm& o) const {
    return std::bit_cast<std::uint32_t>(k1) == std::bit_cast<std::uint32_t>(o.k1) &&
           std::bit_cast<std::uint32_t>(b) == std::bit_cast<std::uint32_t>(o.b);
  }
};
TOLVANE_UNIT(Vs);
}  // namespace arms::scoring

// Scoring: the relevance scoring of a full-text index, Bm or Vs, in this order.
struct Scoring : std::variant<arms::scoring::Bm, arms::scoring::Vs> {
  using Bm = arms::scoring::Bm;
  using Vs = arms::scoring::Vs;
  using variant::variant;
  bool operator==(const Scoring&) const = default;
};

namespace arms::distance1 {
TOLVANE_UNIT(Euclidean);
TOLVANE_UNIT(Manhattan);
TOLVANE_UNIT(Cosine);
TOLVANE_UNIT(Hamming);
struct Minkowski {
  Number order;
  bool operator==(const Minkowski&) const = default;
};
}  // namespace arms::distance1

// Distance1: the retired distance field of M-tree parameters (read from old stored data only).
struct Distance1
    : std::variant<arms::distance1::Euclidean, arms::distance1::Manhattan, arms::distance1::Cosine,
                   arms::distance1::Hamming, arms::distance1::Minkowski> {
  using Euclidean = arms::distance1::Euclidean;
  using Manhattan = arms::distance1::Manhattan;
  using Cosine = arms::distance1::Cosine;
  using Hamming = arms::distance1::Hamming;
  using Minkowski = arms::distance1::Minkowski;
  using variant::variant;
  bool operator==(const Distance1&) const = default;
};

// VectorType: the element type of the vectors of an M-tree index.
enum class VectorType : std::uint8_t { F64, F32, I64, I32, I16 };

struct SearchParams {
  Ident az;
  bool hl = false;
  Scoring sc;
  std::uint32_t doc_ids_order = 0;
  std::uint32_t doc_lengths_order = 0;
  std::uint32_t postings_order = 0;
  std::uint32_t terms_order = 0;
  std::uint32_t doc_ids_cache = 0;
  std::uint32_t doc_lengths_cache = 0;
  std::uint32_t postings_cache = 0;
  std::uint32_t terms_cache = 0;
  bool operator==(const SearchParams&) const = default;
};

struct MTreeParams {
  std::uint16_t dimension = 0;
  Distance1 _distance;
  Distance distance;
  VectorType vector_type = VectorType::F64;
  std::uint16_t capacity = 0;
  std::uint32_t doc_ids_order = 0;
  std::uint32_t doc_ids_cache = 0;
  std::uint32_t mtree_cache = 0;
  bool operator==(const MTreeParams&) const = default;
};

namespace arms::index {
TOLVANE_UNIT(Idx);
TOLVANE_UNIT(Uniq);
}  // namespace arms::index

struct Index : std::variant<arms::index::Idx, arms::index::Uniq, SearchParams, MTreeParams> {
  using Idx = arms::index::Idx;
  using Uniq = arms::index::Uniq;
  using variant::variant;
  bool operator==(const Index&) const = default;
};

}  // namespace tolvane::sql
