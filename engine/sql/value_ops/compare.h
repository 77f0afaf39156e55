// Structural equality, ordering and hashing of values and of the syntax-tree records they carry.
//
// Equality: the same variant, then the fields in declaration order. Numbers meet across kinds
// (1 == 1.0 == 1dec, 0.0 == -0.0), a Regex by its pattern text, geometry coordinates as floats
// (a NaN coordinate equals nothing), the BM25 floats of a search index by their bit patterns.
//
// Ordering answers less, equal, greater or unordered. It is a partial order and not even a
// consistent one (number equality across kinds is not transitive; casts, functions and
// subqueries are unordered; two non-empty blocks are unordered): never hand it to std::sort,
// std::map or std::set. Sort with engine/sql/value/sort.h, which stays sound under any comparator.
//
// Hashing feeds a byte stream into a Hasher; values that are equal feed equal streams (numbers
// are fed as the float they meet at, -0.0 as 0.0), so hash sets never keep "equal" duplicates.
// Hash values live only inside the process: never store or send them.
//
// All of these walk their operands with an explicit list of pending work rather than by
// recursion, so a value nested to any depth is compared and hashed without exhausting the stack.
// They never fail, only read their operands, and may run on any thread.
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <span>
#include <tuple>
#include <vector>

#include "engine/sql/fwd.h"
#include "engine/sql/value/number.h"

namespace tolvane::sql {

// ---- Values -------------------------------------------------------------------------------------

bool value_eq(const Value& a, const Value& b);
std::partial_ordering value_partial_cmp(const Value& a, const Value& b);
void value_hash(const Value& v, Hasher& hasher);

// The key order of value lists (the groups of grouped results): element by element with the value
// ordering, an unordered pair counting as equal, then the shorter list first.
std::weak_ordering value_list_key_cmp(std::span<const Value> a, std::span<const Value> b);

// Equality of what would be stored: as value_eq, but a number equals only a number of its own
// kind and representation (1, 1f, 1dec and 1.0dec are four values; 0f and -0f two), and so do
// geometry coordinates (by their bits).
bool value_same(const Value& a, const Value& b);

// The pipeline's test: a document changed when its current value would not be stored as its
// initial one is (value_same), so what a write answers is what a later read gets.
bool document_changed(const Value& initial, const Value& current);

// ---- Value parts --------------------------------------------------------------------------------

bool id_eq(const Id& a, const Id& b);
std::partial_ordering id_partial_cmp(const Id& a, const Id& b);
void id_hash(const Id& id, Hasher& hasher);
void id_bound_hash(const Bound& bound, Hasher& hasher);

bool thing_eq(const Thing& a, const Thing& b);
std::partial_ordering thing_partial_cmp(const Thing& a, const Thing& b);

bool object_eq(const Object& a, const Object& b);
std::partial_ordering object_partial_cmp(const Object& a, const Object& b);
void object_hash(const Object& o, Hasher& hasher);

bool geometry_eq(const Geometry& a, const Geometry& b);
std::partial_ordering geometry_partial_cmp(const Geometry& a, const Geometry& b);
void geometry_hash(const Geometry& g, Hasher& hasher);

bool range_eq(const Range& a, const Range& b);
std::partial_ordering range_partial_cmp(const Range& a, const Range& b);

std::partial_ordering edges_partial_cmp(const Edges& a, const Edges& b);
std::strong_ordering mock_cmp(const Mock& a, const Mock& b);

bool kind_eq(const Kind& a, const Kind& b);
std::strong_ordering kind_cmp(const Kind& a, const Kind& b);
void kind_hash(const Kind& k, Hasher& hasher);
// Kinds hold no floats and no values, so they order totally: Kind == (its own) and <=> (kind_cmp).
std::strong_ordering operator<=>(const Kind& a, const Kind& b);

bool operator_eq(const Operator& a, const Operator& b);
std::partial_ordering operator_partial_cmp(const Operator& a, const Operator& b);
void operator_hash(const Operator& o, Hasher& hasher);

bool expression_eq(const Expression& a, const Expression& b);
std::partial_ordering expression_partial_cmp(const Expression& a, const Expression& b);
void expression_hash(const Expression& e, Hasher& hasher);

bool function_eq(const Function& a, const Function& b);
bool subquery_eq(const Subquery& a, const Subquery& b);

bool model_eq(const Model& a, const Model& b);
std::partial_ordering model_partial_cmp(const Model& a, const Model& b);

// ---- Paths --------------------------------------------------------------------------------------

bool part_eq(const Part& a, const Part& b);
void part_hash(const Part& p, Hasher& hasher);
bool idiom_eq(const Idiom& a, const Idiom& b);
std::partial_ordering idiom_partial_cmp(const Idiom& a, const Idiom& b);
void idiom_hash(const Idiom& i, Hasher& hasher);
bool idioms_eq(std::span<const Idiom> a, std::span<const Idiom> b);
std::partial_ordering idioms_partial_cmp(std::span<const Idiom> a, std::span<const Idiom> b);
// The count, then each idiom's part count and parts: [a.b] and [a, b] feed different streams.
void idioms_hash(std::span<const Idiom> idioms, Hasher& hasher);
// The same without the count, which the caller feeds.
void idiom_slice_hash(std::span<const Idiom> idioms, Hasher& hasher);

// ---- Clauses and statements ---------------------------------------------------------------------

// One assignment of SET / ON DUPLICATE KEY UPDATE: (path, operator, value); compared in that order.
bool assignment_list_eq(std::span<const std::tuple<Idiom, Operator, Value>> a,
                        std::span<const std::tuple<Idiom, Operator, Value>> b);
std::partial_ordering assignment_list_partial_cmp(
    std::span<const std::tuple<Idiom, Operator, Value>> a,
    std::span<const std::tuple<Idiom, Operator, Value>> b);

bool data_eq(const Data& a, const Data& b);
std::partial_ordering data_partial_cmp(const Data& a, const Data& b);
void data_hash(const Data& d, Hasher& hasher);

bool output_eq(const Output& a, const Output& b);
std::partial_ordering output_partial_cmp(const Output& a, const Output& b);

bool permission_eq(const Permission& a, const Permission& b);
std::partial_ordering permission_partial_cmp(const Permission& a, const Permission& b);
bool permissions_eq(const Permissions& a, const Permissions& b);
std::partial_ordering permissions_partial_cmp(const Permissions& a, const Permissions& b);
void permissions_hash(const Permissions& p, Hasher& hasher);

// The authenticated actor a live query keeps: equality is its own ==.
void auth_hash(const iam::Auth& auth, Hasher& hasher);

bool entry_eq(const Entry& a, const Entry& b);
bool statement_eq(const Statement& a, const Statement& b);
std::partial_ordering statement_partial_cmp(const Statement& a, const Statement& b);
void statement_hash(const Statement& s, Hasher& hasher);
bool statement_list_eq(std::span<const Statement> a, std::span<const Statement> b);
std::partial_ordering statement_list_partial_cmp(std::span<const Statement> a,
                                                 std::span<const Statement> b);

// ---- Hash tables --------------------------------------------------------------------------------

// SipHash-1-3 over the fed bytes, started from a key pair.
class SipHasher13 final : public Hasher {
 public:
  SipHasher13(std::uint64_t k0, std::uint64_t k1);
  void write(std::span<const std::uint8_t> bytes) override;
  std::uint64_t finish() const;

 private:
  std::uint64_t v0_, v1_, v2_, v3_;
  std::uint64_t tail_ = 0;  // buffered bytes, little-endian
  std::size_t ntail_ = 0;
  std::uint64_t length_ = 0;
};

// The key pair of a new hash table: each thread draws a random pair once and hands out successive
// first words, so no two tables of a thread share keys.
struct HashKeys {
  std::uint64_t k0 = 0;
  std::uint64_t k1 = 0;
  static HashKeys next();
};

// Hash and key equality for std::unordered_map / std::unordered_set keyed by values: equal values
// hash alike. Each functor object keeps the keys it was made with.
struct ValueHash {
  HashKeys keys = HashKeys::next();
  std::size_t operator()(const Value& v) const;
};
struct ValueEq {
  bool operator()(const Value& a, const Value& b) const { return value_eq(a, b); }
};

}  // namespace tolvane::sql
