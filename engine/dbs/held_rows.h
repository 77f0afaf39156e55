// HeldRows: the rows a statement keeps until it has them all (a sort's, a split's). Once the
// statement holds more than its share of the budget (kDecodedShareOfBudget), each row whose stored
// bytes and sort parts take less than its value decoded is kept in the stored form of its value
// (engine/sql/stored/value_codec.h), those held so far included, with what its sort reads decoded
// beside it, and decoded again only as it is handed on; below it, and for a row that is mostly one
// long text sorted by it, rows are kept as they came, which costs nothing to hand on. A decoded record takes many
// times its stored bytes (its entries, each value's slot, each text's block), so a sort or a split
// holds about what the stored rows take, and answers wherever the same rows read one by one answer.
// A hold whose every row is handed on (`whole`: no LIMIT or START cuts them) keeps them as they
// came whatever it holds: they are all decoded together once handed on, so the stored form would
// lower nothing but what it holds before, and the rows, kept in one list of values, become the
// answer's list as they are.
//
//   HeldRows rows(&orders);          // keys for these ORDER BY items (null: none)
//   rows.add(std::move(value));  ...
//   rows.sort();
//   TRY(rows.hand_on(out, 0, rows.size()));
//
// A stored row keeps, per ORDER BY item in clause order, the part of its value the item compares
// (sql::value_compare_key_at_path; for a path of fields through objects, the last field's value
// alone); a row kept as it came is compared on its value; a RAND() item keeps the one draw it is
// sorted by. Each sort takes out once per row what each item compares (the value its path of
// fields reaches through objects, or the row's whole value or part) into a small key: its kind's
// place in the value order, and for a number, a flag, NONE, NULL or the first bytes of a text, a
// word whose order is that value's; two keys that tell their rows apart decide, others are
// compared on their values as ORDER BY compares them. The rows are then put in their order, each
// moved once, so a comparison reads the keys, not a walk of each row. A value the stored form
// refuses (nested past what it writes) is held as it is. A row's stored form is its value
// exactly, so a row handed on is the value added.
//
// Ownership: owns its rows; the orders are borrowed and must outlive it. Threads: one at a time.
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/err/result.h"
#include "engine/sql/ast/order.h"
#include "engine/sql/value/value.h"
#include "engine/sql/fwd.h"

namespace tolvane::dbs {

// The draw a RAND() item of ORDER BY sorts a value by: a uniform number in [0, 1) with 53 random
// bits from this thread's generator, seeded once from the system's random source.
double order_random_unit();

// Past this share of its budget, a statement's held rows are kept in their stored form.
inline constexpr std::uint64_t kDecodedShareOfBudget = 4;

// For tests: while alive, each hold on this thread keeps its rows in their stored form from its
// `first` row on (0: from the first), as though its statement passed its share there, so that
// tests turn a hold at small counts (a whole hold too, which its share never turns). Scopes nest;
// other threads are not touched.
class ScopedHeldRowsStoredFrom {
 public:
  explicit ScopedHeldRowsStoredFrom(std::size_t first);
  ~ScopedHeldRowsStoredFrom();
  ScopedHeldRowsStoredFrom(const ScopedHeldRowsStoredFrom&) = delete;
  ScopedHeldRowsStoredFrom& operator=(const ScopedHeldRowsStoredFrom&) = delete;

 private:
  std::size_t outer_;
};

class HeldRows {
 public:
  explicit HeldRows(const sql::Orders* orders = nullptr, bool whole = false);
  HeldRows(HeldRows&&) noexcept;
  HeldRows& operator=(HeldRows&&) noexcept;
  ~HeldRows();

  std::size_t size() const { return turned_ ? rows_.size() : values_.size(); }
  bool empty() const { return size() == 0; }

  // Keeps `value` at the end, with its keys. An allocation the memory account refuses throws, as
  // anywhere in a statement, and leaves the rows as they were.
  void add(sql::Value value);

  // The rows in the order of the orders given at construction: a stable sort, RAND() items by
  // their draws, ties in the order the rows came.
  void sort();
  // Keeps the first `n` rows and lets go of the rest.
  void keep_first(std::size_t n);

  // Appends the values of rows [from, to) in order to `out`, each decoded and let go of as it is
  // handed on (most of the rows into an empty `out`: the rows' list becomes it), and lets go of
  // every other row. A row's bytes are the stored form it was given, so decoding fails only on
  // memory.
  Result<void> hand_on(std::vector<sql::Value>& out, std::size_t from, std::size_t to);
  // The value of row `at`, decoded and let go of (the row stays, empty).
  Result<sql::Value> take(std::size_t at);

 private:
  // A row once the hold has turned to the stored form.
  struct Row {
    std::vector<std::uint8_t> bytes;  // empty: the value is held as it came, as the one key
    std::vector<sql::Value> keys;     // a stored row's parts, one per item but a RAND() item
    // The items (of the first 32) whose part in a stored row is the value their path of fields
    // reaches through objects, alone (NONE where the row's object has no first field, marked in
    // `absent`): it compares as the objects along that path would, without them.
    std::uint32_t bare = 0;
    std::uint32_t absent = 0;
  };
  // What one item compares of one row, taken out for a comparison on values.
  struct Compared {
    // Reached: the value the item's path of fields reaches through objects; Absent: the row is an
    // object without the path's first field; Whole: `at` (the row's value or its part) is
    // compared along the path.
    enum class Kind : std::uint8_t { Reached, Absent, Whole };
    const sql::Value* at = nullptr;
    std::uint32_t row = 0;
    Kind kind = Kind::Whole;
  };
  // One item's key of one row for a sort (held_rows.cpp says how two compare).
  struct Key {
    std::uint64_t word = 0;
    std::uint32_t row = 0;
    std::uint8_t place = 0;  // the kind's place in the value order; 0: no value there
    std::uint8_t how = 0;    // what `word` tells (held_rows.cpp)
  };

  // Whether row `r` is in its stored form.
  bool stored(std::size_t r) const { return turned_ && !rows_[r].bytes.empty(); }
  // The value of a row held as it came.
  const sql::Value& value(std::size_t r) const { return turned_ ? rows_[r].keys.back() : values_[r]; }
  // What item `i` compares of row `r`.
  Compared compared(std::uint32_t r, std::size_t i) const;
  // ORDER BY item `i`'s comparison of two rows on their values, ascending (no RAND() item).
  std::partial_ordering compare(const Compared& a, const Compared& b, std::size_t i) const;
  // Item `i`'s key of row `r`.
  Key key(std::uint32_t r, std::size_t i) const;
  // Item `i`'s comparison of two rows by their keys, ascending; `by_values`: some row's part is
  // compared whole along the path, so every pair is compared on its values.
  std::partial_ordering compare_keys(const Key& a, const Key& b, std::size_t i, bool by_values) const;
  // Whether the statement's memory account holds more than its share of the budget (or the
  // rows held reach the count a test set).
  bool past_share() const;
  // Every row held so far, and each from now on, kept in its stored form where that is smaller.
  void turn();
  // `value` as a row of a turned hold: in its stored form with its parts, or as it came (moved
  // from `value` only once nothing more can be refused).
  Row row_of(sql::Value& value);
  // Puts the rows in the order `order` gives (place k takes row order[k].row), moving each once.
  void permute(std::vector<Key>& order);

  const sql::Orders* orders_;
  bool whole_ = false;
  std::uint32_t fields_ = 0;  // the items (of the first 32) whose path is fields alone
  bool turned_ = false;       // the rows are in `rows_`, each kept stored where that is smaller
  std::size_t draws_per_row_ = 0;
  std::vector<std::uint32_t> slot_;  // per item: its place among the draws (RAND()) or the parts
  std::vector<sql::Value> values_;   // the rows, as they came, until the hold turns
  std::vector<Row> rows_;            // the rows once it has turned
  std::vector<double> draws_;        // per row: its RAND() items' draws, in clause order
  std::vector<std::uint8_t> scratch_;  // where each value is written before its row takes its bytes
};

}  // namespace tolvane::dbs
